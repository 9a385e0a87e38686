// terminfo access, kept apart: <term.h> defines macros named after every
// capability (lines, columns, bell, ...) that must not leak into other code.
#include <term.h>

#include "platform/terminal_backend.h"

namespace qv {

namespace {

std::string StringCap(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return "";
  return s;
}

}  // namespace

bool LoadTerminfo(int fd, TerminalCaps& caps,
                  std::vector<std::pair<std::string, std::string>>& keys) {
  int err = 0;
  if (setupterm(nullptr, fd, &err) != 0) return false;  // OK is 0
  int colours = tigetnum(const_cast<char*>("colors"));
  caps.colours = colours > 0 ? colours : 0;
  TerminalCaps ansi = AnsiCaps(caps.colours);
  auto take = [](const char* name, const std::string& fallback) {
    std::string s = StringCap(name);
    return s.empty() ? fallback : s;
  };
  caps.cup = take("cup", ansi.cup);
  caps.sgr0 = take("sgr0", ansi.sgr0);
  caps.setaf = take("setaf", ansi.setaf);
  caps.setab = take("setab", ansi.setab);
  caps.bold = take("bold", ansi.bold);
  caps.smul = take("smul", ansi.smul);
  caps.rev = take("rev", ansi.rev);
  caps.civis = take("civis", ansi.civis);
  caps.cnorm = take("cnorm", ansi.cnorm);
  caps.ed = take("ed", ansi.ed);
  caps.el = take("el", ansi.el);
  caps.bel = take("bel", ansi.bel);
  int am = tigetflag(const_cast<char*>("am"));
  int xenl = tigetflag(const_cast<char*>("xenl"));
  caps.autoMarginGlitch = am > 0 && xenl <= 0;
  static const char* const kKeyNames[] = {
      "kbs",   "kcuu1", "kcud1", "kcub1", "kcuf1", "khome", "kend", "kpp",
      "knp",   "kdch1", "kich1", "kcbt",  "kf1",   "kf2",   "kf3",  "kf4",
      "kf5",   "kf6",   "kf7",   "kf8",   "kf9",   "kf10",  "kf11", "kf12"};
  for (const char* name : kKeyNames) {
    std::string s = StringCap(name);
    if (!s.empty()) keys.emplace_back(name, s);
  }
  return true;
}

std::string ParamString(const std::string& cap, int p1, int p2) {
  if (cap.empty()) return "";
  const char* s = tiparm(cap.c_str(), p1, p2);
  return s ? s : "";
}

}  // namespace qv
