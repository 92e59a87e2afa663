// Names from the data stay inside the data folder, and only regular files are read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "extensions/gamedata/data_name.h"
#include "platform/file_access.h"
#include "tests/support/bsp_fixture.h"

namespace bsptest {
namespace {

// A name is judged component by component, with the backslash counted as a separator beside the
// slash. A component that is exactly ".." refuses the name even where the whole would end inside
// the data, as "textures/.." does, while "a..b" and "..." are ordinary names.
TEST(DataAccessTest, NamesThatLeaveTheDataAreRefused) {
    const struct {
        const char* name;
        bool inside;
    } cases[] = {
        {"textures/base/wall", true},
        {"textures\\base\\wall", true},
        {"a..b/c", true},
        {"textures/.../x", true},
        {"./textures/x", true},
        {"", false},
        {"/etc/passwd", false},
        {"\\\\server\\share", false},
        {"C:\\x", false},
        {"c:x", false},
        {"..", false},
        {"../x", false},
        {"textures/../../x", false},
        {"textures\\..\\x", false},
        {"textures/..", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsNameInsideData(c.name), c.inside) << c.name;
    }
}

TEST(DataAccessTest, OnlyRegularFilesOpen) {
    TempDir dir;
    dir.Put("file", "bytes");
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    FileOpenStatus status;
    std::FILE* file = OpenRegularFile(dir.File("file").c_str(), &status);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(status, FileOpenStatus::kOpened);
    // Room for the five characters of "bytes" and no terminator, as the file holds none.
    char bytes[5];
    EXPECT_EQ(std::fread(bytes, 1, 5, file), 5u);
    std::fclose(file);

    // A FIFO with no writer would block a plain open for ever.
    EXPECT_EQ(OpenRegularFile(dir.File("fifo").c_str(), &status), nullptr);
    EXPECT_EQ(status, FileOpenStatus::kNotRegular);
    // On Linux a directory can be opened for reading and fails only at the first read, so the kind
    // of file has to be checked, not just whether the open worked.
    EXPECT_EQ(OpenRegularFile(dir.path().c_str(), &status), nullptr);
    EXPECT_EQ(status, FileOpenStatus::kNotRegular);
    // A character device opens at once and yields bytes without end, so refusing it cannot depend
    // on an open or a read failing.
    EXPECT_EQ(OpenRegularFile("/dev/zero", &status), nullptr);
    EXPECT_EQ(status, FileOpenStatus::kNotRegular);
    EXPECT_EQ(OpenRegularFile(dir.File("missing").c_str(), &status), nullptr);
    EXPECT_EQ(status, FileOpenStatus::kMissing);
}

}  // namespace
}  // namespace bsptest
