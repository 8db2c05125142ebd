// Symbolic links and junctions as text, so that a tree copy recreates each
// as what it was: readlinkat() gives the text, symlinkat() makes the link
// from it.
//
// The text is the name the link stands for, as Windows shows it, with two
// marks: a link to a folder ends in '\' (a folder symbolic link "lib\", "..\"),
// and a junction is its stored name, which starts with "\??\"
// ("\??\C:\firmware\lib"). An absolute symbolic link is shown as a drive or
// UNC path ("C:\x", "\\server\share\x").
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace mcuclean::windows {

// The text of the link open (with FILE_FLAG_OPEN_REPARSE_POINT) as `link`;
// nothing, with the code in GetLastError(), when it is no link.
std::optional<std::string> linkTextOf(HANDLE link);

// Makes the link `text` describes as `name` in `folder`. Fails with the
// Win32 code in GetLastError() and nothing left under `name`; where this
// user or the volume may not make such a link, the code is
// ERROR_PRIVILEGE_NOT_HELD, ERROR_NOT_SUPPORTED or ERROR_INVALID_FUNCTION.
bool makeLink(HANDLE folder, std::wstring_view name, const std::string& text);

}  // namespace mcuclean::windows
