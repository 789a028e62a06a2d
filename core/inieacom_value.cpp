// EA values in memory: type tables, decoding and validation into decode
// trees, the rebuild of a raw value from its tree, and freeing.
#include <cstring>

#include "core/inieacom.h"
#include "core/inihost.h"

namespace {

constexpr ULONG kMemoryCode = 1303;

USHORT IniEAGet16(const BYTE* pb) { return static_cast<USHORT>(pb[0] | (pb[1] << 8)); }

void IniEAPut16(BYTE* pb, USHORT us) {
  pb[0] = static_cast<BYTE>(us);
  pb[1] = static_cast<BYTE>(us >> 8);
}

// Levels above a node: 0 for the root.
ULONG IniEADepth(const EDC* pedc) {
  ULONG depth = 0;
  for (const EDC* p = pedc->Parent; p != nullptr; p = p->Parent) ++depth;
  return depth;
}

// An element of a Multiple Simple value carries no type word of its own.
bool IniEAHasTypeWord(const EDC* pedc) {
  return pedc->Parent == nullptr || pedc->Parent->MyType != EA_CLASS_MVST;
}

// Gives a node a copy of count bytes (none for 0). False on a memory failure.
bool IniEASetBytes(EDC* pedc, const BYTE* pb, ULONG count) {
  pedc->Value = nullptr;
  pedc->ValueLen = static_cast<USHORT>(count);
  if (count == 0) return true;
  pedc->Value = static_cast<BYTE*>(IniMalloc(count, kMemoryCode));
  if (pedc->Value == nullptr) return false;
  std::memcpy(pedc->Value, pb, count);
  return true;
}

bool IniEAAsciiByte(BYTE b) { return (b >= 0x20 && b <= 0x7E) || b == 0x0A || b == 0x0D; }

// Decodes one element by its class; used for the entries of multi-valued
// parts. Class 4 and 5 are not decoded here.
ULONG IniEAValidateElement(EDC* pedc, const BYTE** ppbPos, USHORT* pusRemain) {
  switch (pedc->MyType) {
    case EA_CLASS_SIMPLE:
      return IniEAValidateSimple(pedc, ppbPos, pusRemain);
    case EA_CLASS_MVMT:
      return IniEAValidateMvmt(pedc, ppbPos, pusRemain);
    case EA_CLASS_MVST:
      return IniEAValidateMvst(pedc, ppbPos, pusRemain);
    default:
      return 0;
  }
}

// Shared body of the two multi-valued decoders. mvst selects the header
// with an element type word.
ULONG IniEAValidateMulti(EDC* pedc, const BYTE** ppbPos, USHORT* pusRemain, bool mvst) {
  const BYTE* pos = *ppbPos;
  ULONG remain = *pusRemain;
  const ULONG typeBytes = IniEAHasTypeWord(pedc) ? 2 : 0;
  // Bytes from the position to the end of the value.
  const ULONG avail = remain >= typeBytes ? remain - typeBytes : 0;
  const BYTE* end = pos + avail;

  // An invalid header takes the rest of the value as its bytes, so that the
  // rebuild writes back exactly what was stored after the type word.
  auto takeRest = [&](ULONG valid) -> ULONG {
    pedc->ValidVal = valid;
    if (!IniEASetBytes(pedc, pos, static_cast<ULONG>(end - pos))) return 1;
    *ppbPos = end;
    *pusRemain = 0;
    return 0;
  };

  // Without a code page the second header word is already a type word: the
  // first entry's (Multiple Mixed) or the element type (Multiple Simple).
  bool codePage = true;
  if (avail >= 4 && IniEAGetType(IniEAGet16(pos + 2)) != EA_CLASS_OPAQUE) codePage = false;
  const ULONG headerWords = (mvst ? 2 : 1) + (codePage ? 1 : 0);
  const ULONG headerBytes = 2 * headerWords;
  if (avail < headerBytes) return takeRest(EA_BAD_LENGTH);
  const BYTE* header = pos;
  pedc->CodePage = codePage ? IniEAGet16(header) : 0;
  pedc->NumEntry = IniEAGet16(header + (codePage ? 2 : 0));
  const USHORT elementType = mvst ? IniEAGet16(header + headerBytes - 2) : 0;

  if (pedc->NumEntry == 0) return takeRest(EA_ZERO_ENTRIES);
  if (avail - headerBytes < 3) return takeRest(EA_BAD_LENGTH);
  // Values are outside input: a list nested past what an EA file can
  // number is not followed, so no value can drive the decoders deep.
  if (IniEADepth(pedc) >= EA_MAX_DEPTH) return takeRest(EA_TOO_DEEP);

  if (!IniEASetBytes(pedc, header, headerBytes)) return 1;
  pos += headerBytes;
  remain -= typeBytes + headerBytes;

  EDC* last = nullptr;
  for (ULONG i = 0; i < pedc->NumEntry; ++i) {
    USHORT type = elementType;
    if (!mvst) {
      if (remain < 2) {
        // No room for the entry's type word: drop the stray byte.
        pedc->ValidVal = EA_BAD_LENGTH;
        pos = end;
        remain = 0;
        break;
      }
      type = IniEAGet16(pos);
    }
    const ULONG cls = IniEAGetType(type);
    EDC* child = IniEAAllocEDC(pedc, last, type, cls);
    if (child == nullptr) return 1;
    last = child;
    if (cls == EA_CLASS_ASN1 || cls == EA_CLASS_OPAQUE) {
      pedc->MyType = EA_CLASS_OPAQUE;
      break;
    }
    if (!mvst) pos += 2;
    USHORT childRemain = static_cast<USHORT>(remain);
    if (IniEAValidateElement(child, &pos, &childRemain) != 0) return 1;
    remain = childRemain;
    if (child->ValidVal != EA_VALID) {
      pedc->ValidVal = child->ValidVal;
      break;
    }
    if (child->MyType == EA_CLASS_OPAQUE) {
      pedc->MyType = EA_CLASS_OPAQUE;
      break;
    }
  }
  *ppbPos = pos;
  *pusRemain = static_cast<USHORT>(remain);
  return 0;
}

// Bytes one node adds to the rebuilt value.
ULONG IniEANodeSize(const EDC* pedc) {
  if (pedc->MyType == EA_CLASS_ASN1 || pedc->MyType == EA_CLASS_OPAQUE) return pedc->ValueLen;
  ULONG size = IniEAHasTypeWord(pedc) ? 2 : 0;
  if (pedc->MyType == EA_CLASS_SIMPLE) size += 2;
  return size + pedc->ValueLen;
}

BYTE* IniEAPutNode(const EDC* pedc, BYTE* out) {
  if (pedc->MyType != EA_CLASS_ASN1 && pedc->MyType != EA_CLASS_OPAQUE) {
    if (IniEAHasTypeWord(pedc)) {
      IniEAPut16(out, pedc->Type);
      out += 2;
    }
    if (pedc->MyType == EA_CLASS_SIMPLE) {
      IniEAPut16(out, pedc->ValueLen);
      out += 2;
    }
  }
  if (pedc->ValueLen != 0 && pedc->Value != nullptr) std::memcpy(out, pedc->Value, pedc->ValueLen);
  return out + pedc->ValueLen;
}

// Pre-order successor: first child, else the next sibling, else the next
// sibling of the nearest ancestor that has one.
const EDC* IniEANextNode(const EDC* pedc) {
  if (pedc->Child != nullptr) return pedc->Child;
  while (pedc != nullptr && pedc->Next == nullptr) pedc = pedc->Parent;
  return pedc != nullptr ? pedc->Next : nullptr;
}

}  // namespace

ULONG IniEAGetType(USHORT usType) {
  switch (usType) {
    case EAT_BINARY:
    case EAT_ASCII:
    case EAT_BITMAP:
    case EAT_METAFILE:
    case EAT_ICON:
    case EAT_EA:
      return EA_CLASS_SIMPLE;
    case EAT_MVMT:
      return EA_CLASS_MVMT;
    case EAT_MVST:
      return EA_CLASS_MVST;
    case EAT_ASN1:
      return EA_CLASS_ASN1;
    default:
      return EA_CLASS_OPAQUE;
  }
}

PCSZ IniEAReturnType(USHORT usType) {
  switch (usType) {
    case EAT_BINARY: return "Binary";
    case EAT_ASCII: return "Ascii";
    case EAT_BITMAP: return "Bitmap";
    case EAT_METAFILE: return "Meta File";
    case EAT_ICON: return "Icon";
    case EAT_EA: return "EA";
    case EAT_MVMT: return "Multiple Mixed";
    case EAT_MVST: return "Multiple Simple";
    case EAT_ASN1: return "ASN1";
    default: return "Unknown";
  }
}

PCSZ IniEAErrorName(ULONG ulValid) {
  switch (ulValid) {
    case EA_BAD_LENGTH: return "Incorrect Length";
    case EA_BAD_FORMAT: return "Invalid Format";
    case EA_ZERO_ENTRIES: return "Zero Entries";
    default: return "Invalid";
  }
}

EDC* IniEAAllocEDC(EDC* pedcParent, EDC* pedcPrevious, USHORT usType, ULONG ulClass) {
  EDC* pedc = static_cast<EDC*>(IniCalloc(1, sizeof(EDC), kMemoryCode));
  if (pedc == nullptr) return nullptr;
  pedc->ValidVal = EA_VALID;
  pedc->Type = usType;
  pedc->MyType = ulClass;
  pedc->Parent = pedcParent;
  if (pedcParent != nullptr && pedcParent->Child == nullptr) pedcParent->Child = pedc;
  if (pedcPrevious != nullptr) pedcPrevious->Next = pedc;
  return pedc;
}

ULONG IniEAValidateSimple(EDC* pedc, const BYTE** ppbPos, USHORT* pusRemain) {
  const BYTE* pos = *ppbPos;
  const ULONG remain = *pusRemain;
  const ULONG fixed = IniEAHasTypeWord(pedc) ? 4 : 2;
  const ULONG avail = remain >= fixed - 2 ? remain - (fixed - 2) : 0;
  if (avail < 2) {
    // Not even the length word is there.
    pedc->ValidVal = EA_BAD_LENGTH;
    pedc->Value = nullptr;
    pedc->ValueLen = 0;
    *ppbPos = pos + avail;
    *pusRemain = 0;
    return 0;
  }
  const ULONG length = IniEAGet16(pos);
  // Summed wide: a length near 65535 must not wrap past the check.
  if (remain < length + fixed) {
    pedc->ValidVal = EA_BAD_LENGTH;
  } else if (pedc->Type == EAT_ASCII || pedc->Type == EAT_EA) {
    for (ULONG i = 0; i < length; ++i) {
      if (!IniEAAsciiByte(pos[2 + i])) {
        pedc->ValidVal = EA_BAD_FORMAT;
        break;
      }
    }
  }
  const ULONG used = pedc->ValidVal == EA_VALID ? length + fixed : remain;
  if (!IniEASetBytes(pedc, pos + 2, used - fixed)) return 1;
  *ppbPos = pos + 2 + (used - fixed);
  *pusRemain = static_cast<USHORT>(remain - used);
  return 0;
}

ULONG IniEAValidateMvmt(EDC* pedc, const BYTE** ppbPos, USHORT* pusRemain) {
  return IniEAValidateMulti(pedc, ppbPos, pusRemain, false);
}

ULONG IniEAValidateMvst(EDC* pedc, const BYTE** ppbPos, USHORT* pusRemain) {
  return IniEAValidateMulti(pedc, ppbPos, pusRemain, true);
}

ULONG IniEAValidateEA(HoldFEA* phfea) {
  if (phfea->Value == nullptr || phfea->ValueLen == 0) return 0;
  IniEAFreeEDC(phfea);
  const BYTE* value = phfea->Value;
  const ULONG length = phfea->ValueLen;

  if (length < 2) {
    // Too short for its type word: kept whole, as an opaque part.
    phfea->EAType = 0;
    phfea->MyType = EA_CLASS_OPAQUE;
    EDC* root = IniEAAllocEDC(nullptr, nullptr, 0, EA_CLASS_OPAQUE);
    if (root == nullptr) return 1;
    phfea->Decode = root;
    root->ValidVal = EA_BAD_LENGTH;
    phfea->ValidVal = EA_BAD_LENGTH;
    return IniEASetBytes(root, value, length) ? 0 : 1;
  }

  phfea->EAType = IniEAGet16(value);
  phfea->MyType = IniEAGetType(phfea->EAType);
  EDC* root = IniEAAllocEDC(nullptr, nullptr, phfea->EAType, phfea->MyType);
  if (root == nullptr) return 1;
  phfea->Decode = root;
  const BYTE* pos = value + 2;
  USHORT remain = phfea->ValueLen;
  ULONG rc = 0;
  switch (phfea->MyType) {
    case EA_CLASS_SIMPLE:
      rc = IniEAValidateSimple(root, &pos, &remain);
      break;
    case EA_CLASS_MVMT:
      rc = IniEAValidateMvmt(root, &pos, &remain);
      break;
    case EA_CLASS_MVST:
      rc = IniEAValidateMvst(root, &pos, &remain);
      break;
    default:
      root->MyType = EA_CLASS_OPAQUE;
      break;
  }
  if (rc != 0) return 1;
  phfea->ValidVal = root->ValidVal;

  // A value holding a part the decoders do not know is kept whole, as one
  // opaque root, so that it is written back byte for byte.
  if (root->MyType == EA_CLASS_OPAQUE) {
    IniEAFreeEDC(phfea);
    phfea->MyType = EA_CLASS_OPAQUE;
    root = IniEAAllocEDC(nullptr, nullptr, phfea->EAType, EA_CLASS_OPAQUE);
    if (root == nullptr) return 1;
    phfea->Decode = root;
    if (!IniEASetBytes(root, value, length)) return 1;
  }
  return 0;
}

ULONG IniEABuildEA(HoldFEA* phfea) {
  if (phfea->Decode == nullptr) return 0;
  // Sized first, in full width: a tree read back from a file may describe
  // more than a value can hold, and such a value is refused, not cut.
  ULONG total = 0;
  for (const EDC* p = phfea->Decode; p != nullptr; p = IniEANextNode(p)) {
    total += IniEANodeSize(p);
    if (total > 0xFFFF) return 2;
  }
  BYTE* value = nullptr;
  if (total != 0) {
    value = static_cast<BYTE*>(IniMalloc(total, kMemoryCode));
    if (value == nullptr) return 1;
    BYTE* out = value;
    for (const EDC* p = phfea->Decode; p != nullptr; p = IniEANextNode(p)) out = IniEAPutNode(p, out);
  }
  IniFree(phfea->Value);
  phfea->Value = value;
  phfea->ValueLen = static_cast<USHORT>(total);
  return 0;
}

void IniEAFreeEDC(HoldFEA* phfea) {
  EDC* pedc = phfea->Decode;
  phfea->Decode = nullptr;
  while (pedc != nullptr) {
    if (pedc->Child != nullptr) {
      EDC* child = pedc->Child;
      pedc->Child = nullptr;
      pedc = child;
      continue;
    }
    EDC* after = pedc->Next != nullptr ? pedc->Next : pedc->Parent;
    IniFree(pedc->Value);
    IniFree(pedc);
    pedc = after;
  }
}

void IniEAFreeHoldEA(EAT* peat) {
  HoldFEA* phfea = peat->Holds;
  peat->Holds = nullptr;
  while (phfea != nullptr) {
    HoldFEA* next = phfea->Next;
    IniFree(phfea->Name);
    IniFree(phfea->Value);
    IniEAFreeEDC(phfea);
    IniFree(phfea);
    phfea = next;
  }
}
