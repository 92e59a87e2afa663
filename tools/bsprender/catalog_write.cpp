/*
 * Builds the index of a finished collection run from the JSON records in its subfolders.
 * RunCatalog checks the folder, has GatherRecords read and parse the records, and then writes the
 * same entries out twice: CatalogJson joins their original text, while CatalogHtml reads the
 * parsed values into a sortable table. Rejected files travel separately as a list of problems,
 * which are printed and change the exit code but do not stop the index from being written.
 */
#include "tools/bsprender/catalog_write.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "platform/file_access.h"
#include "platform/linux/atomic_output.h"

namespace {

const size_t kMaxRecordBytes = size_t(1) << 20;
const size_t kMaxRecords = 1000000;

// Lists either the subfolders or the regular files of a folder, never both. A folder that cannot
// be opened gives an empty list, the same as an empty one.
std::vector<std::string> Entries(const std::string& folder, bool folders) {
    std::vector<std::string> names;
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return names;
    while (const dirent* item = ::readdir(directory)) {
        std::string name = item->d_name;
        // Skips "." and ".." along with hidden names.
        if (name.empty() || name[0] == '.') continue;
        struct stat info;
        // lstat does not follow symbolic links, so a link counts as neither a folder nor a file
        // and is left out.
        if (::lstat((folder + "/" + name).c_str(), &info) != 0) continue;
        if (folders ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode)) names.push_back(name);
    }
    ::closedir(directory);
    // readdir returns names in no set order; sorting makes the catalog come out the same on each
    // run over the same files.
    std::sort(names.begin(), names.end());
    return names;
}

// Returns false for a file that cannot be opened, fails while being read or is larger than
// kMaxRecordBytes. Exactly 1 MiB still passes.
bool ReadRecordText(const std::string& path, std::string* text) {
    std::FILE* file = OpenRegularFile(path.c_str());
    if (file == nullptr) return false;
    char buffer[65536];
    size_t got = 0;
    text->clear();
    // Reading stops soon after the limit is crossed, so a huge file costs at most one 64 KiB block
    // beyond it in memory. The size test after the loop then rejects it.
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text->size() <= kMaxRecordBytes)
        text->append(buffer, got);
    bool ok = !std::ferror(file) && text->size() <= kMaxRecordBytes;
    std::fclose(file);
    return ok;
}

// Makes text fit for both element content and quoted attributes, which is why both kinds of quote
// are replaced.
std::string Html(const std::string& text) {
    std::string out;
    // Taken as unsigned so that UTF-8 bytes from 0x80 up are not negative; as signed values they
    // would pass the c < 0x20 test and be replaced.
    for (unsigned char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    // Control characters, tab and newline included, show as the replacement
                    // character.
                    out += "&#xfffd;";
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

// A relative path into a URL: our own names need no escape but '%' and friends are escaped all the same.
std::string Url(const std::string& path) {
    std::string out;
    const char* hex = "0123456789ABCDEF";
    for (unsigned char c : path) {
        // The slash stays plain so that folder and file remain separate path segments.
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::string("/._-~").find(static_cast<char>(c)) != std::string::npos;
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high four bits come first: a space, 0x20, becomes %20.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Gives an empty string for a missing or non-numeric value. The cell then stays blank, and the
// page's script sorts it last instead of treating it as 0.
std::string Number(const JsonValue* value) {
    if (value == nullptr || value->type != JsonValue::Type::kNumber) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value->number);
    return text;
}

// The class names here have to match the ones CatalogHtml writes on rows and cells and the
// sorted-up and sorted-down that kScript sets. The doubled backslashes leave a single one for the
// CSS escape.
const char kStyle[] =
    "body{font-family:sans-serif;margin:1em;background:#fafafa;color:#222}"
    "table{border-collapse:collapse}th,td{border:1px solid #ccc;padding:3px 6px;text-align:left;vertical-align:top}"
    "th{background:#e8e8e8;cursor:pointer;user-select:none}th.sorted-up::after{content:' \\25B2'}"
    "th.sorted-down::after{content:' \\25BC'}td.n{text-align:right}tr.refused{background:#fde8e8}"
    "img{display:block;width:160px}td.level{max-width:16em;word-break:break-all}.refusal{color:#a00;max-width:30em;"
    "word-break:break-word}";

// Sorting by a column: numbers as numbers, empty cells last, the order kept for equal cells.
const char kScript[] =
    "(function(){var t=document.getElementById('levels');var hs=t.tHead.rows[0].cells;"
    "function key(r,i){var c=r.cells[i];return c.getAttribute('data-v')!==null?c.getAttribute('data-v'):c.textContent;}"
    "for(var i=0;i<hs.length;i++){(function(i){hs[i].addEventListener('click',function(){"
    "var up=!hs[i].classList.contains('sorted-up');for(var j=0;j<hs.length;j++){hs[j].className='';}"
    "hs[i].className=up?'sorted-up':'sorted-down';var num=hs[i].getAttribute('data-type')==='n';"
    "var rows=Array.prototype.slice.call(t.tBodies[0].rows).map(function(r,k){return [r,k];});"
    "rows.sort(function(a,b){var x=key(a[0],i),y=key(b[0],i);var d;"
    "if(num){if(x===''&&y==='')d=0;else if(x==='')return 1;else if(y==='')return -1;else "
    "d=parseFloat(x)-parseFloat(y);}"
    "else{d=x<y?-1:x>y?1:0;}if(!up)d=-d;return d!==0?d:a[1]-b[1];});"
    "rows.forEach(function(p){t.tBodies[0].appendChild(p[0]);});});})(i);}"
    // #sort=N (#sort=N- descending) opens the page sorted by column N: a link that keeps its order.
    "var m=/^#sort=(\\d+)(-?)$/.exec(location.hash);if(m&&hs[+m[1]]){hs[+m[1]].click();if(m[2])hs[+m[1]].click();}"
    "})();";

}  // namespace

std::vector<CatalogEntry> GatherRecords(const std::string& folder, std::vector<std::string>* problems) {
    std::vector<CatalogEntry> entries;
    for (const std::string& sub : Entries(folder, true)) {
        for (const std::string& name : Entries(folder + "/" + sub, false)) {
            // Six characters is the shortest usable name: one before the five of ".json".
            if (name.size() < 6 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
            if (entries.size() >= kMaxRecords) return entries;
            CatalogEntry entry;
            entry.recordPath = sub + "/" + name;
            // The tests run in order and stop at the first failure, so the text is parsed only if
            // it was read, and "drawn" is looked up only in an object.
            if (!ReadRecordText(folder + "/" + entry.recordPath, &entry.text) ||
                !ParseJson(entry.text, &entry.record) || entry.record.type != JsonValue::Type::kObject ||
                entry.record.Find("drawn") == nullptr) {
                problems->push_back(entry.recordPath + ": not a record of a collection run; left out");
                continue;
            }
            // Trailing newlines and spaces are cut so that CatalogJson can put its comma directly
            // after the record.
            while (!entry.text.empty() && (entry.text.back() == '\n' || entry.text.back() == ' '))
                entry.text.pop_back();
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

// The records are pasted in as text, not written anew from the parsed values, so their number
// formatting and key order survive. This relies on GatherRecords having accepted only text that
// parses. No entries give "[", a newline and "]", still a valid array.
std::string CatalogJson(const std::vector<CatalogEntry>& entries) {
    std::string text = "[\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        text += entries[i].text;
        // A comma goes after each record but the last, since JSON allows no trailing one.
        text += i + 1 < entries.size() ? ",\n" : "\n";
    }
    text += "]\n";
    return text;
}

// Sections and fields of a record are optional here: what is absent becomes an empty cell. A
// record whose "drawn" is not true counts as refused, both in the summary and in the row's class.
std::string CatalogHtml(const std::vector<CatalogEntry>& entries) {
    size_t drawn = 0;
    for (const CatalogEntry& entry : entries)
        drawn += entry.record.BoolOr("drawn", false) ? 1 : 0;
    std::string html =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Levels</title>\n<style>" + std::string(kStyle) +
        "</style></head>\n<body>\n<h1>Levels</h1>\n<p id=\"summary\">" + std::to_string(entries.size()) +
        " levels: " + std::to_string(drawn) + " drawn, " + std::to_string(entries.size() - drawn) +
        " refused. Click a heading to sort.</p>\n"
        "<table id=\"levels\"><thead><tr><th>Picture</th><th>Level</th><th>Archive</th>"
        "<th data-type=\"n\">Faces</th><th data-type=\"n\">Draws</th><th data-type=\"n\">Textures missing</th>"
        "<th data-type=\"n\">Load ms</th><th data-type=\"n\">Memory MB</th><th>Refusal</th></tr></thead>\n<tbody>\n";
    for (const CatalogEntry& entry : entries) {
        const JsonValue& r = entry.record;
        const bool isDrawn = r.BoolOr("drawn", false);
        const JsonValue* files = r.Find("files");
        const JsonValue* stats = r.Find("stats");
        const JsonValue* timings = r.Find("timings");
        const JsonValue* memory = r.Find("memory");
        std::string thumbnail = files != nullptr ? files->StringOr("thumbnail", "") : "";
        std::string picture = files != nullptr ? files->StringOr("picture", "") : "";
        std::string archive = r.StringOr("archive", r.StringOr("file", ""));
        // Keeps only the file name. Without a slash rfind gives npos, and npos + 1 wraps to 0, so
        // the whole string stays.
        archive = archive.substr(archive.rfind('/') + 1);
        const double peakKb = memory != nullptr ? memory->NumberOr("peak_kb", 0) : 0;
        char memoryText[32] = "";
        // Kilobytes to megabytes without decimals: 524288 gives "512". An unknown peak leaves the
        // text empty.
        if (peakKb > 0) std::snprintf(memoryText, sizeof memoryText, "%.0f", peakKb / 1024);
        html += std::string("<tr class=\"") + (isDrawn ? "drawn" : "refused") + "\">";
        html += "<td>";
        if (!thumbnail.empty()) {
            html += "<a href=\"" + Url(picture) + "\"><img src=\"" + Url(thumbnail) + "\" alt=\"" +
                    Html(r.StringOr("level", "")) + "\"></a>";
        }
        html += "</td><td class=\"level\">" + Html(r.StringOr("level", "")) + "</td><td>" + Html(archive) + "</td>";
        html += "<td class=\"n\">" + Number(stats != nullptr ? stats->Find("faces") : nullptr) + "</td>";
        html += "<td class=\"n\">" + Number(stats != nullptr ? stats->Find("draws") : nullptr) + "</td>";
        std::string failed = Number(stats != nullptr ? stats->Find("textures_failed") : nullptr);
        std::string all = Number(stats != nullptr ? stats->Find("textures") : nullptr);
        // The cell shows failed and total, such as "3 / 40", while data-v holds the 3 that the
        // script sorts by.
        html += "<td class=\"n\" data-v=\"" + failed + "\">" + (failed.empty() ? "" : failed + " / " + all) + "</td>";
        html += "<td class=\"n\">" + Number(timings != nullptr ? timings->Find("load_ms") : nullptr) + "</td>";
        html += "<td class=\"n\">" + std::string(memoryText) + "</td>";
        html += "<td class=\"refusal\">" + Html(r.StringOr("refusal", "")) + "</td></tr>\n";
    }
    html += "</tbody></table>\n<script>" + std::string(kScript) + "</script>\n</body></html>\n";
    return html;
}

namespace {}  // namespace

// stat follows links, so the folder itself may be a symbolic link, unlike the entries inside it.
int RunCatalog(const std::string& folder) {
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "bsprender: --catalog: '%s' is not a folder\n", folder.c_str());
        return 2;
    }
    std::vector<std::string> problems;
    std::vector<CatalogEntry> entries = GatherRecords(folder, &problems);
    for (const std::string& problem : problems)
        std::fprintf(stderr, "bsprender: %s\n", problem.c_str());
    std::string error;
    // The page is not attempted if the JSON fails. Both files land directly in the folder, while
    // GatherRecords looks only in its subfolders, so a later run does not take index.json for a
    // record.
    if (!WriteFileWhole(folder + "/index.json", CatalogJson(entries), error) ||
        !WriteFileWhole(folder + "/index.html", CatalogHtml(entries), error)) {
        std::fprintf(stderr, "bsprender: %s\n", error.c_str());
        return 3;
    }
    std::printf("records=%zu left_out=%zu\n", entries.size(), problems.size());
    // Reached with both files written; 1 only tells that some files were left out.
    return problems.empty() ? 0 : 1;
}
