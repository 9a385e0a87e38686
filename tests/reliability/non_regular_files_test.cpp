// Files that are not files: a FIFO as the document (also through a link
// and with -C), as a link target, as the extension file, as the program
// file and at the listing's name, and the extension file as a link to
// /dev/zero. Each run happens in a child with a deadline, so that a hang
// or a spin fails the test instead of blocking the suite.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "deadline.h"
#include "nav/nav.h"
#include "reliability/reliability_fixture.h"

namespace {

using namespace reltest;

bool Check(bool ok, const char* what) {
  if (!ok) std::fprintf(stderr, "not so: %s\n", what);
  return ok;
}

bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

bool ShowsNotFound(const Program& p) {
  return p.Row(0).find("not found. Press Bs to return.") != std::string::npos;
}

TEST(ReliabilityNonRegularFiles, FifoAsTheDocumentIsNotFound) {
  struct Case {
    const char* what;
    bool viaLink;
    bool convert;
  };
  const Case cases[] = {
      {"the document", false, false},
      {"a link to it as the document", true, false},
      {"the document with -C", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(qvtest::WithinDeadline([&] {
                Program p;
                const std::string fifo = p.dir + "/pipe.htm";
                if (!Check(MakeFifo(fifo), "a FIFO made")) return false;
                std::string doc = fifo;
                if (c.viaLink) {
                  doc = p.dir + "/link.htm";
                  fs::create_symlink(fifo, doc);
                }
                if (c.convert) return p.RunToEnd({"-C", doc});
                bool notFound = false;
                p.backend.beforeKey = [&](int reads) {
                  if (reads == 0) notFound = ShowsNotFound(p);
                };
                p.Keys({kPgDn, kEnd, kEsc});
                return Check(p.RunToEnd({doc}), "ends by itself") &&
                       Check(p.v.doc.DocEnd <= 0, "nothing of it shown") &&
                       Check(notFound, "the not-found title");
              }),
              "");
  }
}

TEST(ReliabilityNonRegularFiles, FifoAsALinkTargetCannotBeAccessed) {
  EXPECT_EQ(qvtest::WithinDeadline([] {
              Program p;
              if (!Check(MakeFifo(p.dir + "/pipe.htm"), "a FIFO made")) return false;
              const std::string doc =
                  p.Write("links.htm", "<html><body><a href=pipe.htm>pipe</a></body></html>");
              std::string message;
              p.backend.beforeKey = [&](int reads) {
                if (reads == 1) message = p.Row(p.backend.rows - 2);
              };
              p.Keys({kEnter, kEsc, kEsc});
              return Check(p.RunToEnd({doc}), "ends by itself") &&
                     Check(message.find("Cannot access file ") != std::string::npos,
                           "the message of a file that cannot be opened");
            }),
            "");
}

TEST(ReliabilityNonRegularFiles, SettingsFilesThatAreNoFilesAreSkipped) {
  struct Case {
    const char* what;
    bool extension;  // else the program file, which carries the colours
    bool zero;       // a link to /dev/zero, else a FIFO
  };
  const Case cases[] = {
      {"extension file as a FIFO", true, false},
      {"extension file as a link to /dev/zero", true, true},
      {"program file as a FIFO", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(qvtest::WithinDeadline([&] {
                Program p;
                const std::string doc = p.Write("plain.htm", "<html><body>plain</body></html>");
                std::string path = c.extension ? p.dir + "/prog/quenlow.ext" : p.programPath;
                fs::remove(path);
                if (c.zero) fs::create_symlink("/dev/zero", path);
                else if (!Check(MakeFifo(path), "a FIFO made")) return false;
                p.Keys({kEsc});
                return Check(p.RunToEnd({doc}), "ends by itself") &&
                       Check(p.v.ext.ExtCount == 0, "no extension entries");
              }),
              "");
  }
}

// The listing lives in the user's own directory under TEMP. A FIFO put in
// the shared TEMP at that directory's name is no directory of the user's:
// F5 shows the not-found title. One at the page's name inside it (only the
// user could have put it there) is replaced by the page as a name. Neither
// is ever opened, so nothing waits.
TEST(ReliabilityNonRegularFiles, FifoAtTheListingNameShowsNoListing) {
  for (bool inside : {false, true}) {
    SCOPED_TRACE(inside ? "at the page's name" : "at the private directory's name");
    EXPECT_EQ(qvtest::WithinDeadline([inside] {
                Program p;
                const std::string doc = p.Write("plain.htm", "<html><body>plain</body></html>");
                const std::string own =
                    p.dir + "/temp/quenlow-" + std::to_string(::geteuid());
                if (inside) fs::create_directory(own);
                if (!Check(MakeFifo(inside ? own + "/qnl_tmp.htm" : own), "a FIFO made there"))
                  return false;
                bool notFound = false, listing = false;
                p.backend.beforeKey = [&](int reads) {
                  if (reads != 2) return;
                  notFound = ShowsNotFound(p);
                  listing = p.Row(0).find("Directory of") != std::string::npos;
                };
                p.Keys({kF5, kEsc});
                return Check(p.RunToEnd({doc}), "ends by itself") &&
                       (inside ? Check(listing, "the listing shown")
                               : Check(notFound, "the not-found title for the listing"));
              }),
              "");
  }
}

}  // namespace
