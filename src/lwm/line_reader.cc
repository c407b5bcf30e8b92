// The line reader: whole-line comments copied through, trailing comments set aside
// while the statement part is handled, and put back when the line is written.
#include "lwm/lwm.h"

namespace korvante {

LineKind ReadSourceLine(SourceLine& line, Channel input, Channel output) {
  ReadTextLineInto(input, line.text, places::kReaderRead);
  std::size_t semicolon = line.text.find(';');
  if (semicolon == 0) {
    WriteTextLine(output, line.text, places::kReaderCommentCopy);
    line.text.clear();
    return LineKind::WholeLineComment;
  }
  if (semicolon != Text::npos) {
    // The blanks before the ";" stay with the statement, so the line comes back as read.
    line.pendingComment.assign(line.text, semicolon, Text::npos);
    line.text.resize(semicolon);
  }
  return LineKind::Statement;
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
