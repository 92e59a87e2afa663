#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "extensions/gamedata/data_name.h"
#include "extensions/gamedata/texture_file.h"
#include "platform/data_name_fold.h"
#include "platform/file_access.h"
#include "platform/win32_api.h"

namespace {

#ifdef _WIN32
const char kSeparator = '\\';
const bool kCaseSensitiveFiles = false;
#else
const char kSeparator = '/';
// The levels were made on a case-insensitive file system: their names need not match the case of
// the files they name.
const bool kCaseSensitiveFiles = true;
#endif

#ifdef _WIN32
const size_t kLongestPath = ~size_t(0);
#else
// A longer path is refused by the system's calls (PATH_MAX); such a folder is named "." instead.
const size_t kLongestPath = 4095;
#endif

const char* const kExtensions[] = {".jpg", ".tga"};
const size_t kExtensionLength = 4;

bool CurrentDirectory(std::string* directory) {
    std::vector<char> buffer(MAX_PATH);
    DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length >= buffer.size()) {
        // Too small: the result is the size needed, terminator included.
        buffer.resize(length + 1);
        length = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    }
    if (length == 0 || length >= buffer.size()) return false;
    directory->assign(buffer.data(), length);
    return true;
}

// Only a regular file counts: a FIFO or a device by an image's name would block the load, or never end.
bool Opens(const std::string& path) {
    std::FILE* file = OpenRegularFile(path.c_str());
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (platform::FoldDataNameChar(a[i]) != platform::FoldDataNameChar(b[i])) return false;
    }
    return true;
}

// Respells `relative` (components split by '/') as the entries under `root` spell it, matching each
// component without regard to ASCII case. The result has the same length as the input.
bool MatchIgnoringCase(const std::string& root, const std::string& relative, TextureDirectoryCache& cache,
                       std::string* matched) {
    std::string directory = root;
    matched->clear();
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        std::string component = relative.substr(start, end - start);
        if (!component.empty() && component != "." && component != "..") {
            const std::vector<std::string>& entries = cache.Entries(directory);
            auto exact = std::find(entries.begin(), entries.end(), component);
            if (exact == entries.end()) {
                auto folded = std::find_if(entries.begin(), entries.end(), [&](const std::string& entry) {
                    return SameIgnoringCase(entry, component);
                });
                if (folded == entries.end()) return false;
                component = *folded;
            }
        }
        matched->append(component);
        directory.append(1, kSeparator).append(component);
        if (end == relative.size()) break;
        matched->append(1, '/');
        start = end + 1;
    }
    return true;
}

}  // namespace

const std::vector<std::string>& TextureDirectoryCache::Entries(const std::string& directory) {
    auto found = listings_.find(directory);
    if (found != listings_.end()) return found->second;
    std::vector<std::string>& entries = listings_[directory];
    std::error_code error;
    std::filesystem::directory_iterator it(directory, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        entries.push_back(it->path().filename().string());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

void ResolveTextureFile(char* name, size_t capacity, TextureDirectoryCache* cache) {
    const char* terminator = static_cast<const char*>(std::memchr(name, '\0', capacity));
    const size_t length = terminator != nullptr ? static_cast<size_t>(terminator - name) : capacity;
    // No terminator inside the field, or no room for an extension and its terminator: the name can
    // name no image file we could write back, so it stays as it is.
    if (length == capacity || length + kExtensionLength + 1 > capacity) return;
    // A name that would leave the data folder names nothing of the level's.
    if (!IsNameInsideData(name)) return;

    std::string directory;
    if (!CurrentDirectory(&directory) || directory.size() > kLongestPath) directory.assign(1, '.');
    std::string base = directory;
    base += kSeparator;
    base.append(name, length);

    TextureDirectoryCache localCache;
    TextureDirectoryCache& listings = cache != nullptr ? *cache : localCache;
    for (const char* extension : kExtensions) {
        if (Opens(base + extension)) {
            std::memcpy(name + length, extension, kExtensionLength + 1);
            return;
        }
        if (!kCaseSensitiveFiles) continue;
        std::string matched;
        if (MatchIgnoringCase(directory, std::string(name, length) + extension, listings, &matched) &&
            matched.size() == length + kExtensionLength && Opens(directory + kSeparator + matched)) {
            std::memcpy(name, matched.c_str(), matched.size() + 1);
            return;
        }
    }
}
