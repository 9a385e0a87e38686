// terminfo access, kept apart: <term.h> defines macros named after every
// capability (lines, columns, bell, ...) that must not leak into other code.
#include <cctype>

#include <term.h>

#include "platform/terminal_backend.h"

namespace qv {

namespace {

std::string StringCap(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return "";
  return s;
}

// Where tputs puts what it makes of a capability; set only while it runs.
thread_local std::string* tPadded = nullptr;

int CollectPadded(int c) {
  if (tPadded) tPadded->push_back(char(c));
  return c;
}

// The capability without its "$<...>" delays, for a terminal terminfo does
// not describe.
std::string WithoutDelays(const std::string& cap) {
  std::string out;
  for (size_t i = 0; i < cap.size(); ++i) {
    if (cap[i] == '$' && i + 1 < cap.size() && cap[i + 1] == '<') {
      size_t j = i + 2;
      while (j < cap.size() && (std::isdigit(uint8_t(cap[j])) || cap[j] == '.' || cap[j] == '*' ||
                                cap[j] == '/'))
        ++j;
      if (j < cap.size() && cap[j] == '>') {
        i = j;
        continue;
      }
    }
    out += cap[i];
  }
  return out;
}

}  // namespace

std::string PaddedString(const std::string& cap) {
  if (cap.empty()) return cap;
  if (cur_term == nullptr) return WithoutDelays(cap);
  std::string out;
  tPadded = &out;
  tputs(cap.c_str(), 1, CollectPadded);
  tPadded = nullptr;
  return out;
}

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
  // The parameterised ones are padded when their parameters are filled in.
  caps.cup = take("cup", ansi.cup);
  caps.setaf = take("setaf", ansi.setaf);
  caps.setab = take("setab", ansi.setab);
  caps.sgr0 = PaddedString(take("sgr0", ansi.sgr0));
  caps.bold = PaddedString(take("bold", ansi.bold));
  caps.smul = PaddedString(take("smul", ansi.smul));
  caps.rev = PaddedString(take("rev", ansi.rev));
  caps.civis = PaddedString(take("civis", ansi.civis));
  caps.cnorm = PaddedString(take("cnorm", ansi.cnorm));
  caps.ed = PaddedString(take("ed", ansi.ed));
  caps.el = PaddedString(take("el", ansi.el));
  caps.bel = PaddedString(take("bel", ansi.bel));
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
  return s ? PaddedString(s) : "";
}

}  // namespace qv
