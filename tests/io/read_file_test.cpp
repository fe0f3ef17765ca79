// Whole-file reads (the scenes, materials and font all come through here):
// every byte as stored, however large, and a refusal that says so.
#include <gtest/gtest.h>

#include <string>

#include "engine/io/read_file.h"
#include "tests/support/files.h"

namespace {

TEST(ReadFile, ReturnsEveryByteOfFilesOfAnySize) {
    const auto dir = testsupport::Scratch("read-file");
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string large;
    // Over the read buffer's size and not a multiple of it, with NULs and CRs.
    for (int i = 0; i < 70001; ++i) large.push_back(static_cast<char>(i * 31 % 256));
    const Case cases[] = {{"empty", ""}, {"text", "{\r\n \"a\": 1\n}"}, {"nul", std::string("a\0b", 3)}, {"large", large}};
    for (const Case& c : cases) {
        testsupport::WriteBytes(dir / c.name, c.bytes);
        std::string got = "stale";
        EXPECT_TRUE(eng::io::ReadFile((dir / c.name).string(), got)) << c.name;
        EXPECT_EQ(got, c.bytes) << c.name;
        EXPECT_TRUE(eng::io::CanRead((dir / c.name).string())) << c.name;
    }
}

TEST(ReadFile, RefusesWhatIsNotAReadableFile) {
    const auto dir = testsupport::Scratch("read-file-missing");
    for (const std::string& path : {(dir / "missing.json").string(), dir.string()}) {
        std::string got = "stale";
        EXPECT_FALSE(eng::io::ReadFile(path, got)) << path;
        EXPECT_TRUE(got.empty()) << path;
    }
    EXPECT_FALSE(eng::io::CanRead((dir / "missing.json").string()));
}

// The browser's late assets: a missing file brings them in once and is
// looked for again; a file already there never waits on them.
int g_bringIns = 0;
std::string g_lateFile;

TEST(ReadFile, AMissingFileBringsTheLateFilesInAndIsReadAfterThem) {
    const auto dir = testsupport::Scratch("read-file-late");
    testsupport::WriteBytes(dir / "boot.json", "{}");
    g_lateFile = (dir / "stage1.json").string();
    g_bringIns = 0;
    eng::io::SetLateFiles([] {
        ++g_bringIns;
        if (g_bringIns > 1) return false;  // all of them came the first time
        testsupport::WriteBytes(g_lateFile, "[1]");
        return true;
    });
    std::string got;
    EXPECT_TRUE(eng::io::ReadFile((dir / "boot.json").string(), got));
    EXPECT_EQ(g_bringIns, 0);
    EXPECT_TRUE(eng::io::ReadFile(g_lateFile, got));
    EXPECT_EQ(got, "[1]");
    EXPECT_EQ(g_bringIns, 1);
    // Not among them either: refused as before, once the host says none came.
    EXPECT_FALSE(eng::io::CanRead((dir / "missing.json").string()));
    EXPECT_FALSE(eng::io::ReadFile((dir / "missing.json").string(), got));
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(g_bringIns, 3);
    eng::io::SetLateFiles(nullptr);
}

}  // namespace
