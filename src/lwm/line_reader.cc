// The line reader: whole-line comments copied through, trailing comments set aside
// while the statement part is handled, and put back when the line is written.
#include "lwm/lwm.h"

namespace korvante {

LineKind ReadSourceLine(SourceLine& line, Channel input, Channel output) {
  const StatementLine read = ReadStatementLine(input, output);
  line.text.assign(read.statement);
  if (read.kind == LineKind::Statement && read.statement.size() < read.line.size())
    line.pendingComment.assign(read.line.text().substr(read.statement.size()));
  return read.kind;
}

std::string_view StatementPart(PaddedLine line) { return line.text().substr(0, FindInLine(line, ';')); }

void FlushLineAsRead(PaddedLine line, Channel output) {
  if (line.text() != " ") WriteTextLine(output, line, places::kReaderFlush);
}

void FlushSourceLine(SourceLine& line, Channel output) {
  line.text += line.pendingComment;
  // A line of exactly one blank is the separator behind a polygon's points: dropped,
  // so that the final pass does not copy the first pass's separators again.
  if (line.text != " ") WriteTextLine(output, line.text, places::kReaderFlush);
  line.text.clear();
  line.pendingComment.clear();
}

}  // namespace korvante
