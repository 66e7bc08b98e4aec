#!/usr/bin/env bash
# Checks that every file the program writes goes through platform::writeWhole /
# platform::FileCalls (src/platform/FileCalls.h), which checks every write, the
# sync and the close before a file counts as written. Outside src/platform no code
# writes a file another way:
#   - QSaveFile (whose commit() reports success on a full disk and leaves an empty
#     file in place of the old one);
#   - std::ofstream / std::fstream (unchecked buffered writes, no sync);
#   - a QFile (or any QIODevice) opened for writing: WriteOnly, ReadWrite, Append,
#     Truncate, NewOnly (a QBuffer opened with QBuffer::WriteOnly writes memory, no file);
#   - fopen/freopen with a mode that writes ("w", "a", "r+"), the system's open()
#     with O_WRONLY, O_RDWR, O_CREAT, O_TRUNC or O_APPEND (FileCalls' own open, a
#     method, is the way);
#   - QImage/QPixmap/QPicture::save and QImageWriter (an image written in place);
#   - a printer told to write a file itself (setOutputFileName: it writes the file in
#     place as it paints, on the painting thread) or a QPdfWriter made with a file name.
# Printer output to a file goes through halvane::PrintedFile: the pages are painted on a
# PDF in memory (a QPdfWriter on a QBuffer) and saved whole through writeWhole.
#   usage: check-file-writes.sh [source root]   (default: the checkout's src/)
# Prints one line per use ("<file>:<line>: <text>") and exits 1 when there is any.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
src=${1:-$here/src}
if [[ ! -d "$src" ]]; then
  echo "check-file-writes: no source folder $src" >&2
  exit 2
fi
src=$(cd "$src" && pwd)

# One extended regular expression per way of writing a file.
ways=(
  '\bQSaveFile\b'
  '\b(basic_)?w?o?fstream\b[^>.]'
  '\b(QIODevice|QIODeviceBase|QFile|QFileDevice)::(WriteOnly|ReadWrite|Append|Truncate|NewOnly)\b'
  '\bf(re)?open(64)?\s*\([^;]*,\s*"[^"]*[wa+][^"]*"'
  '(^|[^.>A-Za-z0-9_])(::)?(open|openat|creat)(64)?\s*\([^;]*\bO_(WRONLY|RDWR|CREAT|TRUNC|APPEND)\b'
  '\b(QImage|QPixmap|QPicture)::save\b'
  '\bQImageWriter\b'
  '\bsetOutputFileName\s*\('
  '\bQPdfWriter>?\s*[A-Za-z0-9_]*\s*[({]\s*(QString|QStringLiteral|QLatin1String|u?")'
  '(grab[A-Za-z]*|toImage|[iI]mage|[pP]ixmap|[pP]icture|[sS]hot)[A-Za-z0-9_]*(\([^)]*\))?\s*(\.|->)\s*save\s*\('
)
pattern=$(IFS='|'; echo "${ways[*]}")
found=$(cd "$src" && grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' "$pattern" . |
  sed 's|^\./||' | grep -v '^platform/' || true)
if [[ -n "$found" ]]; then
  echo "$found"
  echo "check-file-writes: write files through platform::writeWhole / platform::FileCalls (src/platform/FileCalls.h)," \
       "not QSaveFile, streams, a QFile opened for writing, fopen or an image's save" >&2
  exit 1
fi
