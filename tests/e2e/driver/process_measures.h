// What a probe process holds, measured from inside it: GDI objects and C heap
// bytes in use. A saver or dialog run that gives back everything it made
// leaves both where they were.
#pragma once

#include <windows.h>

#include <malloc.h>

namespace probe {

// GDI objects of this process, from the handle table wine keeps in the PEB
// (wine answers GetGuiResources with 0): entries of 24 bytes, counted when in
// use and not stock objects. -1 when there is no table.
inline int GdiObjectCount() {
  const unsigned char* peb;
  asm("movq %%gs:0x60, %0" : "=r"(peb));  // the PEB, from the thread block
  const auto* table = *reinterpret_cast<const unsigned char* const*>(peb + 0xF8);
  if (!table) return -1;
  int count = 0;
  for (int i = 0; i < 0x10000; ++i) {
    const unsigned char* entry = table + 24 * i;
    const unsigned short unique = *reinterpret_cast<const unsigned short*>(entry + 12);
    const unsigned char type = entry[14];
    if (type != 0 && !(unique & 0x80)) ++count;
  }
  return count;
}

// Bytes of the C heap's blocks in use; -1 when the walk does not reach the end.
inline long long HeapBytesInUse() {
  _HEAPINFO info = {};
  long long total = 0;
  int status;
  while ((status = _heapwalk(&info)) == _HEAPOK) {
    if (info._useflag == _USEDENTRY) total += static_cast<long long>(info._size);
  }
  return status == _HEAPEND ? total : -1;
}

}  // namespace probe
