// The markup of Configuration Wizard annotations: the comments an IDE reads
// to build a configuration dialog over a start-up or configuration file.
#pragma once

#include <string_view>

namespace mcuclean::wizard {

// What a comment's text opens with, once the comment marker, blanks and any
// further '/' or ';' bytes are skipped.
enum class Lead {
  None,       // no annotation tag
  Tag,        // an annotation item or modifier
  CodeStart,  // <c…> or <!c…>: the following comments hold code the dialog comments out
  CodeEnd,    // </c>
};

// The tags honoured, whitespace allowed around each part:
//   items     <h> </h> <e…> </e> <i> <n> <d> <q…> <o…> <s…> <y…> <a…>
//             <c…> <!c…> </c>, where … is an optional skip count (digits),
//             a bit or size (".4", ".4..5", ".126") and an identifier
//             ("<o MODE>", "<e.4 USB_EN>");
//   modifiers <0-31> <0-100:10> <0x40-0x1000:0x10> <-32..31> <-50..100:10>
//             (ranges), <0=> <modeOne=> (a value of a drop-down list),
//             <#+1> <#-1> <#*8> <#/3> (arithmetic), <f.d> <f.h> <f.o> <f.b>
//             (display format).
Lead leadOf(std::string_view commentText);

// The fences of a section: the comment that holds the first phrase opens it,
// the one that holds the second closes it.
inline constexpr std::string_view kSectionStart =
    "<<< Use Configuration Wizard in Context Menu >>>";
inline constexpr std::string_view kSectionEnd = "<<< end of configuration section >>>";

}  // namespace mcuclean::wizard
