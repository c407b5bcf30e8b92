// The cells of a batch: every source once, in a fixed order, each with a folder of its
// own, so that every shard on every machine agrees on which folder is whose.
#include <algorithm>
#include <set>

#include "batch/batch.h"

namespace korvante::tiles {

namespace {

// Folder names are compared as a file system that ignores letter case would: two names
// that differ only in A-Z case would be one folder there.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// The record files live beside the folders: no folder takes a name of theirs.
bool IsRecordName(std::string_view folded) {
  return folded.starts_with("batch-record") && folded.ends_with(".jsonl");
}

std::string Stem(const std::string& source) {
  std::string stem = Shown(PathOf(source).filename().stem());
  // "." and ".." are no folder of ours; a name of an extension alone keeps it.
  if (stem.empty() || stem == "." || stem == "..") stem = Shown(PathOf(source).filename());
  if (stem.empty() || stem == "." || stem == "..") stem = "source";
  return stem;
}

}  // namespace

std::vector<Cell> PlanCells(std::vector<std::string> sources) {
  std::sort(sources.begin(), sources.end());
  std::vector<Cell> cells;
  std::set<std::string> taken;
  std::map<std::string, std::vector<std::string>> by_stem;
  for (std::size_t at = 0; at < sources.size(); ++at) {
    const std::string& source = sources[at];
    if (at > 0 && sources[at - 1] == source) {
      ++cells.back().given;
      continue;
    }
    const std::string stem = Stem(source);
    by_stem[Folded(stem)].push_back(source);
    std::string folder = stem;
    for (int number = 2; taken.count(Folded(folder)) != 0 || IsRecordName(Folded(folder)); ++number) {
      folder = stem + "-" + std::to_string(number);
    }
    taken.insert(Folded(folder));
    cells.push_back(Cell{source, folder, {}, 1});
  }
  for (Cell& cell : cells) {
    for (const std::string& other : by_stem[Folded(Stem(cell.source))]) {
      if (other != cell.source) cell.namesakes.push_back(other);
    }
  }
  return cells;
}

std::vector<Cell> ShardCells(const std::vector<Cell>& cells, unsigned shard, unsigned shards) {
  if (shards == 0) return cells;
  std::vector<Cell> mine;
  for (std::size_t at = shard - 1; at < cells.size(); at += shards) mine.push_back(cells[at]);
  return mine;
}

}  // namespace korvante::tiles
