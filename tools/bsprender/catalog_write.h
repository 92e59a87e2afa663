// bsprender --catalog DIR: the records of a collection run, from every shard, gathered into
// DIR/index.json and a contact sheet DIR/index.html that needs nothing but the files beside it.
#pragma once

#include <string>
#include <vector>

#include "tools/bsprender/batch_json.h"

struct CatalogEntry {
    std::string recordPath;  // relative to DIR
    std::string text;        // the record as read
    JsonValue record;
};

// Every DIR/<folder>/<name>.json that reads as a record, sorted by folder and name. Damaged or foreign
// files are left out, each with a line in problems.
std::vector<CatalogEntry> GatherRecords(const std::string& folder, std::vector<std::string>* problems);

std::string CatalogJson(const std::vector<CatalogEntry>& entries);
std::string CatalogHtml(const std::vector<CatalogEntry>& entries);

// Exit code: 0 written, 1 some records could not be read, 3 a write failed.
int RunCatalog(const std::string& folder);
