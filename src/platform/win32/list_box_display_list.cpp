/*
 * Sends the list box its messages synchronously, so the converted UTF-16 text has to live only
 * until SendMessageW returns.
 */
#include "platform/win32/list_box_display_list.h"

#include "os/win32_text.h"

namespace qelt {

void ListBoxDisplayList::Clear() { SendMessageW(list_box_, LB_RESETCONTENT, 0, 0); }

void ListBoxDisplayList::Append(std::string item) {
  const std::wstring text = WideFromUtf8(item);
  SendMessageW(list_box_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

}  // namespace qelt
