// The *.pk3 reader and the data search over archives the tests write byte by byte, so that every
// field can lie the way a damaged or hostile archive lies.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "extensions/gamedata/game_data.h"
#include "platform/data_archive.h"
#include "tests/support/bsp_fixture.h"

namespace bsptest {
namespace {

using platform::ArchiveSet;

// One member for Zip to write. The claimed sizes and the offset shift go into the central
// directory alone, while the local header keeps the true values; method and flags go into both.
struct Member {
    std::string name;
    std::string data;
    bool deflate = false;
    // Lies told by the central directory, when set.
    long long claimedSize = -1;
    // Here and in claimedSize a negative value means the true size is written.
    long long claimedCompressedSize = -1;
    // Added to the offset of the local header, so any value but 0 points the directory at the
    // wrong place.
    long long offsetShift = 0;
    // At -1 the method follows the deflate flag, 8 or 0. Setting it changes only the number
    // written, not how the data is packed, so the two can contradict each other.
    int method = -1;
    uint16_t flags = 0;
};

// Zip numbers are little-endian: 0x1234 is written as the bytes 34 12. Bits above the low 16 are
// dropped.
void Put16(std::string& out, uint32_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}
void Put32(std::string& out, uint32_t v) {
    // The low half goes first, so 0x04034b50 comes out as the bytes 50 4b 03 04, the "PK"
    // signature of a local header.
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::string RawDeflate(const std::string& data) {
    z_stream stream{};
    // Negative window bits give a bare deflate stream without zlib's header and checksum, which is
    // the form a zip member holds.
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is the worst case for this input, so the single deflate call with Z_FINISH has
    // room to complete; the excess is cut off afterwards.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A zip archive: local headers and data, then the central directory and its end record.
std::string Zip(const std::vector<Member>& members) {
    std::string out;
    std::string directory;
    for (const Member& m : members) {
        const std::string stored = m.deflate ? RawDeflate(m.data) : m.data;
        // The checksum covers the unpacked data, so it is the same whether the member is stored or
        // deflated.
        const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), uInt(m.data.size()));
        const uint32_t method = m.method >= 0 ? uint32_t(m.method) : (m.deflate ? 8u : 0u);
        // Taken before the local header is written, since the directory entry must point at the
        // header's first byte.
        const uint32_t offset = uint32_t(out.size());
        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, m.flags);
        Put16(out, method);
        Put32(out, 0);
        Put32(out, crc);
        Put32(out, uint32_t(stored.size()));
        Put32(out, uint32_t(m.data.size()));
        Put16(out, uint32_t(m.name.size()));
        // No extra field, so the data begins right after the name. A test below relies on this to
        // find a member's first data byte.
        Put16(out, 0);
        out += m.name;
        out += stored;

        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        Put16(directory, 20);
        Put16(directory, m.flags);
        Put16(directory, method);
        Put32(directory, 0);
        Put32(directory, crc);
        // From here the directory may lie: a claim of 0 or more replaces the real size, cut to 32
        // bits.
        Put32(directory, uint32_t(m.claimedCompressedSize >= 0 ? m.claimedCompressedSize : stored.size()));
        Put32(directory, uint32_t(m.claimedSize >= 0 ? m.claimedSize : m.data.size()));
        Put16(directory, uint32_t(m.name.size()));
        Put32(directory, 0);  // extra and comment lengths
        Put32(directory, 0);  // disk, internal attributes
        Put32(directory, 0);  // external attributes
        Put32(directory, uint32_t(offset + m.offsetShift));
        directory += m.name;
    }
    const uint32_t directoryOffset = uint32_t(out.size());
    out += directory;
    Put32(out, 0x06054b50);
    // Two 16-bit disk numbers, both 0, written as one 32-bit zero.
    Put32(out, 0);
    // The format wants the member count twice, for this disk and for the whole archive.
    Put16(out, uint32_t(members.size()));
    Put16(out, uint32_t(members.size()));
    Put32(out, uint32_t(directory.size()));
    Put32(out, directoryOffset);
    // An empty archive comment, so the end record is the last 22 bytes of the file.
    Put16(out, 0);
    return out;
}

// Returns the member's bytes, or the problem in angle brackets, so one string comparison checks
// either outcome.
std::string Read(ArchiveSet& set, const char* name, size_t maxBytes = size_t(64) << 20) {
    std::vector<uint8_t> bytes;
    std::string problem;
    if (!set.Read(name, maxBytes, &bytes, &problem)) return "<" + problem + ">";
    return std::string(bytes.begin(), bytes.end());
}

// Ends every line with a newline, so no problems give "" and counting newlines counts problems.
std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

TEST(DataArchiveTest, MembersStoredAndDeflatedAreFoundWhateverTheirCaseAndSlashes) {
    TempDir dir;
    const std::string big(100000, 'z');
    // The members mix upper case, backslashes and both ways of packing; a name ending in a slash
    // stands for a folder.
    dir.Put(
        "pak0.pk3",
        Zip({{"textures/Base/Wall.JPG", "stored bytes"}, {"textures\\base\\floor.tga", big, true}, {"scripts/", ""}}));
    auto set = ArchiveSet::Open(dir.path());
    EXPECT_EQ(Read(*set, "textures/base/wall.jpg"), "stored bytes");
    EXPECT_EQ(Read(*set, "TEXTURES\\BASE\\WALL.jpg"), "stored bytes");
    EXPECT_EQ(Read(*set, "textures/base/floor.tga"), big);
    EXPECT_EQ(Read(*set, "textures/base/missing.tga"), "<not in any archive>");
    platform::ArchiveMember member;
    ASSERT_TRUE(set->Find("Textures/Base/Floor.TGA", &member));
    // The size is that of the unpacked data, 100000, although the member is deflated.
    EXPECT_EQ(member.size, big.size());
    EXPECT_EQ(member.archive, 0);
    EXPECT_FALSE(set->Find("scripts/", nullptr));  // a folder is no member
    EXPECT_EQ(Joined(set->TakeProblems()), "");
}

TEST(DataArchiveTest, TheArchiveWhoseNameSortsLastIsSearchedFirst) {
    TempDir dir;
    dir.Put("pak0.pk3", Zip({{"a.txt", "from pak0"}, {"c.txt", "from pak0"}, {"only0.txt", "pak0 alone"}}));
    // In plain byte order 'P' comes before 'p', which would put this archive below pak0 and let
    // pak0's c.txt win. The expected result holds only if case is ignored when sorting.
    dir.Put("PAK1.pk3", Zip({{"A.TXT", "from PAK1"}, {"C.TXT", "from PAK1"}}));
    dir.Put("pak10.PK3", Zip({{"a.txt", "from pak10"}, {"b.txt", "from pak10"}}));
    dir.Put("zz.zip", Zip({{"a.txt", "not an archive of ours"}}));
    auto set = ArchiveSet::Open(dir.path());
    // The ending .PK3 counts like .pk3, while zz.zip is left out even though its content is a
    // valid archive.
    EXPECT_EQ(set->ArchiveCount(), 3);
    EXPECT_EQ(Read(*set, "a.txt"), "from pak10");  // "pak10.pk3" sorts after "pak1.pk3"
    EXPECT_EQ(Read(*set, "c.txt"), "from PAK1");   // and "pak1.pk3" after "pak0.pk3", case aside
    EXPECT_EQ(Read(*set, "only0.txt"), "pak0 alone");
    std::vector<std::string> names;
    for (const platform::ArchiveMember& m : set->List("", ".txt"))
        names.push_back(m.name);
    // A name present in several archives is listed once, in lower case, and the list is sorted.
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "only0.txt"}));
}

TEST(DataArchiveTest, AFolderOfManyArchivesIsIndexedInSearchOrder) {
    TempDir dir;
    // Starting at 100 gives every number three digits, so sorting by name agrees with sorting by
    // number and p399 is searched first.
    for (int i = 100; i < 400; ++i) {
        dir.Put(std::string("p").append(std::to_string(i)).append(".pk3"),
                Zip({{"shared.txt", std::to_string(i)}, {std::string("own").append(std::to_string(i)), "x"}}));
    }
    auto set = ArchiveSet::Open(dir.path());
    EXPECT_EQ(set->ArchiveCount(), 300);
    EXPECT_EQ(Read(*set, "shared.txt"), "399");
    EXPECT_EQ(Read(*set, "own100"), "x");
    EXPECT_EQ(set->List("own", "").size(), 300u);
    EXPECT_EQ(Joined(set->TakeProblems()), "");
}

size_t OpenDescriptors() {
    size_t count = 0;
    // Walking the folder takes a descriptor too. It is counted on every call, so it cancels out
    // when two counts are compared.
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd"); it != std::filesystem::directory_iterator();
         ++it)
        ++count;
    return count;
}

// A folder of thousands of archives must work under the usual descriptor limit: an indexed archive
// holds no descriptor, and a read holds one only while it runs.
TEST(DataArchiveTest, ArchivesHoldNoDescriptorBetweenReads) {
    TempDir dir;
    for (int i = 0; i < 40; ++i) {
        const std::string number = std::to_string(i);
        dir.Put(std::string("p").append(number).append(".pk3"), Zip({{std::string("own").append(number), "x"}}));
    }
    const size_t before = OpenDescriptors();
    auto set = ArchiveSet::Open(dir.path());
    EXPECT_EQ(Joined(set->TakeProblems()), "");
    EXPECT_EQ(OpenDescriptors(), before);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(Read(*set, std::string("own").append(std::to_string(i)).c_str()), "x");
    auto batch = set->StartReads({{"own3", {}, {}, false}, {"own7", {}, {}, false}}, 100);
    // Wait returns a reference to the finished read, so both calls give iterators into the same
    // bytes.
    EXPECT_EQ(std::string(batch->Wait(1).bytes.begin(), batch->Wait(1).bytes.end()), "x");
    // The batch must be gone before the count, so that none of its readers can still hold an
    // archive open.
    batch.reset();
    EXPECT_EQ(OpenDescriptors(), before);
}

// An archive that can't be opened says why; one replaced after it was indexed is not read at the
// old offsets.
TEST(DataArchiveTest, AnArchiveThatCantBeOpenedSaysWhy) {
    TempDir dir;
    dir.Put("a.pk3", Zip({{"a.txt", "from a"}}));
    dir.Put("b.pk3", Zip({{"b.txt", "from b"}}));
    // The folder lists the link, but opening it follows the link to a file that does not exist.
    ASSERT_EQ(::symlink("nowhere", dir.File("dangling.pk3").c_str()), 0);
    auto set = ArchiveSet::Open(dir.path());
    const std::string problems = Joined(set->TakeProblems());
    EXPECT_NE(problems.find("dangling.pk3: cannot be opened (No such file or directory)"), std::string::npos)
        << problems;
    // The new archive has a b.txt too, but at another offset. The read must notice the change
    // instead of using the index made from the old file.
    dir.Put("b.pk3", Zip({{"other.txt", "something else entirely"}, {"b.txt", "new b"}}));
    EXPECT_EQ(Read(*set, "b.txt"), "<the archive was replaced since it was indexed>");
    // No descriptor is kept after indexing, so the read has to open the archive again and finds it
    // gone.
    ASSERT_EQ(::unlink(dir.File("a.pk3").c_str()), 0);
    EXPECT_EQ(Read(*set, "a.txt"), "<cannot be opened (No such file or directory)>");
}

TEST(DataArchiveTest, ALooseFileComesBeforeEveryArchive) {
    TempDir dir;
    dir.Put("pak0.pk3", Zip({{"maps/x.dat", "archived"}, {"maps/y.dat", "archived y"}}));
    // Stored under other letter case than the name asked for below, so the loose lookup must
    // ignore case as the archives do.
    dir.Put("Maps/X.dat", "loose");
    // ReadDataFile is given no folder, so the data is looked up from the current one.
    ScopedCurrentDirectory here(dir.path());
    LevelExtensions archives;
    archives.archives = true;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadDataFile("maps/x.dat", archives, 1000, &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "loose");
    ASSERT_TRUE(ReadDataFile("MAPS\\Y.DAT", archives, 1000, &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "archived y");
    // Without the option the archives are not read; names that leave the data never are.
    EXPECT_FALSE(ReadDataFile("maps/y.dat", LevelExtensions{}, 1000, &bytes));
    EXPECT_FALSE(ReadDataFile("../maps/y.dat", archives, 1000, &bytes));
    // "archived y" is 10 bytes, twice the limit given here.
    EXPECT_FALSE(ReadDataFile("maps/y.dat", archives, 5, &bytes));  // over the caller's limit
}

TEST(DataArchiveTest, BadArchivesAreSkippedWithOneLineAndTheRestStillWorks) {
    TempDir dir;
    const std::string good = Zip({{"good.txt", "fine"}});
    dir.Put("a-good.pk3", good);
    // The end record sits at the end of the file, so half an archive has lost it and with it the
    // way to the directory.
    dir.Put("b-truncated.pk3", good.substr(0, good.size() / 2));
    // 0x50 is 'P', the first byte of every zip signature, so a search for the end record meets a
    // possible start at each position.
    dir.Put("c-garbage.pk3", std::string(5000, '\x50'));
    dir.Put("d-empty.pk3", "");
    ASSERT_EQ(::mkdir(dir.File("e-directory.pk3").c_str(), 0700), 0);
    // A plain open of a FIFO for reading waits until somebody writes to it. Nobody does here, so a
    // reader that did not guard against this would hang.
    ASSERT_EQ(::mkfifo(dir.File("f-fifo.pk3").c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    auto set = ArchiveSet::Open(dir.path());
    EXPECT_EQ(Read(*set, "good.txt"), "fine");
    const std::string problems = Joined(set->TakeProblems());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    for (const char* name : {"b-truncated", "c-garbage", "d-empty", "e-directory", "f-fifo"}) {
        EXPECT_NE(problems.find(dir.File(name) + ".pk3: "), std::string::npos) << name << "\n" << problems;
    }
    EXPECT_NE(problems.find("e-directory.pk3: not a regular file"), std::string::npos) << problems;
    EXPECT_NE(problems.find("f-fifo.pk3: not a regular file"), std::string::npos) << problems;
    EXPECT_EQ(problems.find("a-good"), std::string::npos) << problems;
    // Five bad archives, one line each; the good one adds none.
    EXPECT_EQ(std::count(problems.begin(), problems.end(), '\n'), 5) << problems;
    // Taking the problems also empties the list.
    EXPECT_EQ(Joined(set->TakeProblems()), "");  // each said once
}

TEST(DataArchiveTest, MembersThatLieAreRefusedAndTheirNeighboursRead) {
    const std::string zeros(size_t(3) << 20, '\0');
    Member bomb{"bomb.tga", zeros, true};  // 3 MB of zeros in a few kilobytes
    Member smallClaim{"small-claim.tga", zeros, true};
    // Half a megabyte passes the 1 MB limit, so the size check alone does not stop it; the
    // inflating itself must end at the claimed size.
    smallClaim.claimedSize = 500000;  // says half a megabyte, inflates to 3 MB
    Member longClaim{"long-claim.tga", "abc", true};
    longClaim.claimedSize = 1000;
    Member bigClaim{"big-claim.tga", "abc"};
    // The claim is 4294967280 bytes, which would turn into -16 in a signed 32-bit number and slip
    // under any limit.
    bigClaim.claimedSize = 0xFFFFFFF0;
    Member badOffset{"bad-offset.tga", "abc"};
    // Seven bytes on lies inside the local header, where its signature is not found.
    badOffset.offsetShift = 7;
    Member hugeCompressed{"huge-compressed.tga", "abc"};
    // The member is stored, so its packed size should equal its 3 bytes, but the directory says
    // 2147483647.
    hugeCompressed.claimedCompressedSize = 0x7FFFFFFF;
    Member encrypted{"encrypted.tga", "abc"};
    // Bit 0 of the flags marks an encrypted member.
    encrypted.flags = 1;
    Member unsupported{"unsupported.tga", "abc"};
    unsupported.method = 14;  // LZMA: not ours
    // The low three bits of 0xff say "last block" and block type 3, which deflate reserves, so
    // inflating fails at the first byte.
    Member corrupt{"corrupt.tga", "\xff\xff\xff\xff"};
    corrupt.method = 8;  // stored bytes that are no deflate stream
    Member badSum{"bad-sum.tga", "abc"};
    const std::vector<Member> members = {{"first.txt", "first"},
                                         bomb,
                                         longClaim,
                                         smallClaim,
                                         bigClaim,
                                         badOffset,
                                         hugeCompressed,
                                         encrypted,
                                         unsupported,
                                         corrupt,
                                         badSum,
                                         {"dup.txt", "one"},
                                         {"DUP.TXT", "two"},
                                         {"last.txt", "last"}};
    std::string zip = Zip(members);
    // Break the checksum of one member's data without its directory knowing.
    const size_t sum = zip.find("bad-sum.tga") + std::strlen("bad-sum.tga");
    zip[sum] = 'x';

    TempDir dir;
    dir.Put("pak0.pk3", zip);
    auto set = ArchiveSet::Open(dir.path());
    const size_t limit = size_t(1) << 20;
    const auto start = std::chrono::steady_clock::now();
    const struct {
        const char* name;
        const char* problem;
    } cases[] = {
        {"bomb.tga", "claims 3145728 bytes, over the limit of 1048576"},
        {"small-claim.tga", "inflates past the 500000 bytes its directory claims"},
        {"big-claim.tga", "claims 4294967280 bytes, over the limit of 1048576"},
        {"huge-compressed.tga", "does not fit its size"},
        {"encrypted.tga", "encrypted"},
        {"unsupported.tga", "compression method 14 is not supported"},
        {"corrupt.tga", "corrupt compressed data"},
        {"bad-sum.tga", "checksum mismatch"},
        {"long-claim.tga", "holds 3 bytes, not the 1000 its directory claims"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(Read(*set, c.name, limit).find(c.problem), std::string::npos)
            << c.name << ": " << Read(*set, c.name, limit);
    }
    // Only the bracket is checked: the read must fail, whatever reason it gives.
    EXPECT_EQ(Read(*set, "bad-offset.tga", limit).front(), '<');
    // With 8 MB allowed the 3 MB would fit, so this refusal comes from the claim and not from the
    // caller's limit.
    EXPECT_EQ(Read(*set, "small-claim.tga", size_t(8) << 20), "<inflates past the 500000 bytes its directory claims>");
    EXPECT_EQ(Read(*set, "bomb.tga", size_t(8) << 20), zeros);  // under a higher limit it is fine
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(Read(*set, "first.txt"), "first");
    EXPECT_EQ(Read(*set, "last.txt"), "last");
    // Within one archive the first of two equal names wins; between archives it is the one
    // searched first.
    EXPECT_EQ(Read(*set, "dup.txt"), "one");
    // Opening reports just the duplicate. The lying members are indexed without a word, and their
    // problem comes out when they are read.
    EXPECT_EQ(Joined(set->TakeProblems()),
              dir.File("pak0.pk3") + ": 1 duplicate member names; the first of each is used\n");
}

TEST(DataArchiveTest, ManyReadsInTheBackgroundComeBackInOrder) {
    TempDir dir;
    std::vector<Member> members;
    for (int i = 0; i < 40; ++i)
        members.push_back(
            {std::string("m").append(std::to_string(i)), std::string(5000 + i, char('a' + i % 26)), true});
    dir.Put("pak0.pk3", Zip(members));
    auto set = ArchiveSet::Open(dir.path());
    // One slot more than there are members, for a name that does not exist.
    std::vector<platform::ArchiveRead> reads(members.size() + 1);
    for (size_t i = 0; i < members.size(); ++i)
        reads[i].name = std::string("M").append(std::to_string(i));
    reads.back().name = "missing";
    auto batch = set->StartReads(std::move(reads), 1 << 20);
    for (size_t i = 0; i < members.size(); ++i) {
        platform::ArchiveRead& read = batch->Wait(i);
        ASSERT_TRUE(read.ok) << read.problem;
        // Lengths run from 5000 to 5039, so even members with the same letter, such as 0 and 26,
        // differ and a swapped result would show.
        EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), members[i].data);
    }
    // The missing name fails on its own; the reads before it all succeeded.
    EXPECT_FALSE(batch->Wait(members.size()).ok);

    // A batch let go before its reads are waited for stops its readers.
    std::vector<platform::ArchiveRead> unread(200);
    for (platform::ArchiveRead& read : unread)
        read.name = "m39";
    auto abandoned = set->StartReads(std::move(unread), 1 << 20);
    // Waits for the last read alone, leaving 199 results that nobody has asked for when the batch
    // is destroyed.
    EXPECT_TRUE(abandoned->Wait(199).ok);
    abandoned->Release(199);
    // Nothing is checked after this: the test passes if destroying the batch returns instead of
    // hanging or crashing.
    abandoned.reset();
}

TEST(DataArchiveTest, BytesOpenAsAStream) {
    // The vector is a temporary that dies with this statement, so the stream must keep the bytes
    // alive itself until fclose.
    std::FILE* file = platform::OpenBytesAsFile(std::vector<uint8_t>{'a', 'b', 'c', 'd'});
    ASSERT_NE(file, nullptr);
    char buffer[4];
    ASSERT_EQ(std::fseek(file, 0, SEEK_END), 0);
    EXPECT_EQ(std::ftell(file), 4);
    ASSERT_EQ(std::fseek(file, 1, SEEK_SET), 0);
    // Four bytes are asked for, but from position 1 only three remain.
    EXPECT_EQ(std::fread(buffer, 1, 4, file), 3u);
    EXPECT_EQ(std::string(buffer, 3), "bcd");
    // Seeking past the end fails here, whereas an ordinary file on disk would allow it.
    EXPECT_NE(std::fseek(file, 5, SEEK_SET), 0);
    std::fclose(file);
}

}  // namespace
}  // namespace bsptest
