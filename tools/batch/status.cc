// What a batch shows while it runs and when it ends: the status line on a terminal,
// one line a cell elsewhere, and the summary with each failed cell's reason.
#include <algorithm>
#include <cstdio>
#include <map>

#include "batch/batch.h"
#include "common/tool.h"

namespace korvante::tiles {

namespace {

constexpr auto kRedraw = std::chrono::milliseconds(100);

std::string Duration(double seconds) {
  char text[32];
  if (seconds < 1) return "under a second";
  if (seconds < 60) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  } else {
    const auto whole = static_cast<long long>(seconds + 0.5);
    if (whole < 3600) {
      std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    } else {
      std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    }
  }
  return text;
}

// What the cells of one cause share, as the summary's line begins.
std::string CauseText(const FailureCause& cause) {
  switch (cause.group) {
    case FailureGroup::None: return "failed";
    case FailureGroup::MissingTile: return cause.tile + " missing";
    case FailureGroup::Png: return "not an LWM source (a PNG)";
  }
  return "failed";
}

// A name under the output folder as the other commands show theirs, with the host's
// separator between the parts.
std::string InOutDir(const std::string& out_dir, const std::string& folder, const std::string& file) {
  return Shown(PathOf(out_dir) / PathOf(folder) / PathOf(file));
}

// A cell's folder, with the separator behind it that tells a folder.
std::string FolderInOutDir(const std::string& out_dir, const std::string& folder) {
  // An empty last part leaves the separator alone behind the folder.
  return InOutDir(out_dir, folder, "");
}

void Raw(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

BatchScreen::BatchScreen(Console& console, bool terminal, std::size_t cells, std::string out_dir)
    : console_(console),
      terminal_(terminal && console.echo),
      cells_(cells),
      out_dir_(std::move(out_dir)),
      start_(std::chrono::steady_clock::now()),
      drawn_(start_ - kRedraw) {}

void BatchScreen::Ended(const Cell& cell, const EndedCell& ended) {
  const CellRecord& record = ended.record;
  const OutcomeRow& row = RowOf(ended.outcome);
  switch (row.count) {
    case CellCount::Done: ++done_; break;
    case CellCount::Kept: ++kept_; break;
    case CellCount::Failed: failed_.push_back({cell.source, record.reason, ended.cause, ended.in_folder}); break;
    case CellCount::Stopped: ++stopped_; break;
    case CellCount::OtherBatch: ++elsewhere_; break;
    case CellCount::Held: ++held_; break;
  }
  std::string line(row.word);
  if (row.state == CellState::Done) {
    line += InOutDir(out_dir_, cell.folder, record.output);
    if (ended.outcome == CellOutcome::Kept) line += " (done before)";
    if (ended.outcome == CellOutcome::Again) line += " (" + ended.again + ")";
  } else {
    line += cell.source + ": " + record.reason;
  }
  if (!terminal_) console_.Out(line);
}

void BatchScreen::Tick() {
  if (!terminal_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - drawn_ < kRedraw) return;
  drawn_ = now;
  Draw();
}

void BatchScreen::Draw() {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const std::size_t ran = done_ + failed_.size();
  std::string line = std::to_string(Finished()) + "/" + std::to_string(cells_) + " cells: " +
                     std::to_string(done_ + kept_) + " done, " + std::to_string(failed_.size()) +
                     " failed, " + std::to_string(running_) + " running";
  if (ran > 0 && seconds > 0) {
    const double rate = static_cast<double>(ran) / seconds;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", rate);
    line += "  " + std::string(text) + " cells/s";
    const std::size_t left = cells_ - Finished();
    line += "  " + Duration(static_cast<double>(left) / rate) + " left";
  }
  std::string shown = "\r" + line;
  // Blanks over what a longer line before left behind; no escape sequence is needed.
  if (line.size() < drawn_width_) shown.append(drawn_width_ - line.size(), ' ');
  drawn_width_ = line.size();
  Raw(shown);
}

void BatchScreen::Clear() {
  if (!terminal_ || drawn_width_ == 0) return;
  Raw("\r" + std::string(drawn_width_, ' ') + "\r");
  drawn_width_ = 0;
}

void BatchScreen::Say(std::string_view line) {
  Clear();
  console_.Out(line);
  if (terminal_) Draw();
}

void BatchScreen::Summary(const std::vector<Cell>& cells, bool stopped, const std::vector<std::string>& notes) {
  Clear();
  // In the order of the cells, whatever order they ended in; the cells of one cause in
  // one line, where the first of them stands.
  std::vector<const FailedCell*> in_order;
  for (const Cell& cell : cells) {
    for (const FailedCell& failed : failed_) {
      if (cell.source == failed.source) in_order.push_back(&failed);
    }
  }
  std::map<std::string, std::vector<std::string>> groups;  // by CauseText: the sources
  for (const FailedCell* failed : in_order) {
    if (failed->cause.group != FailureGroup::None) groups[CauseText(failed->cause)].push_back(failed->source);
  }
  for (const FailedCell* failed : in_order) {
    if (failed->cause.group == FailureGroup::None) {
      const auto cell = std::find_if(cells.begin(), cells.end(), [&](const Cell& c) { return c.source == failed->source; });
      std::string line = "failed  " + failed->source + ": " + failed->reason;
      // A cell that ended before its folder was made has nothing there to see.
      if (failed->in_folder) line += " (see " + FolderInOutDir(out_dir_, cell->folder) + ")";
      console_.Out(line);
      continue;
    }
    const auto group = groups.find(CauseText(failed->cause));
    if (group == groups.end()) continue;  // told at its first cell
    const std::vector<std::string>& sources = group->second;
    std::string line = "failed  " + group->first + ": " + std::to_string(sources.size()) +
                       (sources.size() == 1 ? " cell (" : " cells (");
    for (std::size_t i = 0; i < sources.size(); ++i) line += (i == 0 ? "" : ", ") + sources[i];
    console_.Out(line + ")");
    groups.erase(group);
  }
  // A source named more than once is one cell: said, so that the count is no surprise.
  for (const Cell& cell : cells) {
    if (cell.given < 2) continue;
    const std::string times = cell.given == 2 ? "twice" : std::to_string(cell.given) + " times";
    console_.Out("note    " + cell.source + " given " + times + ": converted once");
  }
  // Sources of one name: each group once, at its first source, with every folder.
  for (const Cell& cell : cells) {
    if (cell.namesakes.empty() || cell.namesakes.front() < cell.source) continue;
    std::string line = "note    " + std::to_string(cell.namesakes.size() + 1) + " sources named like " +
                       cell.source + " are kept apart:";
    for (const Cell& other : cells) {
      if (other.source == cell.source ||
          std::find(cell.namesakes.begin(), cell.namesakes.end(), other.source) != cell.namesakes.end()) {
        line += " " + FolderInOutDir(out_dir_, other.folder);
      }
    }
    console_.Out(line);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::string counts = std::to_string(cells_) + (cells_ == 1 ? " cell: " : " cells: ") +
                       std::to_string(done_ + kept_) + " done";
  if (kept_ > 0) counts += " (" + std::to_string(kept_) + " of them before)";
  counts += ", " + std::to_string(failed_.size()) + " failed";
  const std::size_t not_run = cells_ - done_ - kept_ - failed_.size();
  if (not_run > 0) counts += ", " + std::to_string(not_run) + " not done";
  counts += ", in " + Duration(seconds);
  if (elsewhere_ > 0) {
    console_.Out("note    " + std::to_string(elsewhere_) + (elsewhere_ == 1 ? " cell was" : " cells were") +
                 " being converted by another batch: run the same command again once it has ended");
  }
  if (held_ > 0) {
    console_.Out("note    " + std::to_string(held_) + (held_ == 1 ? " cell's folder was" : " cells' folders were") +
                 " held by a korvante run: run the same command again once it has ended");
  }
  for (const std::string& note : notes) console_.Out(note);
  console_.Out(counts);
  if (stopped) console_.Out("stopped: run the same command again to go on with the cells not done");
}

}  // namespace korvante::tiles
