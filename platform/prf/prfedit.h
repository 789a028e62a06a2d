// Edits of a layout-1 image and its index, as a write makes them: a plan
// of what the file must take (records to append, the header's size field,
// one link), the records placed in the copy, and the copy and its index
// brought to the state after the write. Pure functions over the copy; the
// file side (locks, writes, the change log) lives in prffile, and the
// order in which a write calls both in prfwrite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/prf/prfimage.h"

namespace prf {

enum class WriteOp { Put, DeleteKey, DeleteApp };

// One new key of a chain written together.
struct KeyWrite {
  std::string_view key;
  const uint8_t* data;
  uint32_t length;
};

// What one write does to the file. A put appends its records at `at` (the
// copy's end), raises the header's size field to `sizeField`, and then
// links them in with the one 4-byte field at `linkAt`; a delete writes the
// link alone. A writer killed between the steps leaves the file as before.
// The names and values an edit refers to must live until it is committed.
struct Edit {
  WriteOp op = WriteOp::Put;  // as done: deleting an application's last key deletes the application
  long app = -1;              // the application acted on; -1: a new one
  long key = -1;              // the key replaced or deleted; -1: new keys
  uint32_t at = 0;            // where the records go
  uint32_t length = 0;        // how many bytes they take; 0 for a delete
  uint32_t sizeField = 0;     // the header's size field once they are in
  uint32_t linkAt = 0;        // the one link, and what it then holds
  uint32_t target = 0;
  uint32_t appRecord = 0;     // the records the change log names
  uint32_t keyRecord = 0;     // (the first of a chain of new keys)
  // What the records hold.
  std::string_view appName;
  std::string_view keyName;
  const uint8_t* value = nullptr;
  uint32_t valueLen = 0;
  uint32_t next = 0;          // the next field of a replacing key record
  uint32_t reserved = 0;      // its reserved word, kept from the record it replaces
  const KeyWrite* keys = nullptr;  // a chain of new keys
  size_t keyCount = 0;
};

enum class EditPlan {
  Ready,
  Missing,   // a delete of an entry that is not there
  NotAllNew, // a chain whose keys are not all new, each once, in a regular image
  TooLarge,  // the file would pass 4 GB
};

// A put of what the entry already holds, which changes nothing.
bool IniEditSameValue(const ImageBytes& image, Index& index, std::string_view app, std::string_view key,
                      const uint8_t* data, uint32_t length);

// An empty profile's first bytes: a header with no application.
void IniEditStartImage(ImageBytes& image, Index& index);

// Plans a put or delete on a regular image; nothing changes yet.
EditPlan IniEditPlan(const ImageBytes& image, Index& index, std::string_view app, std::string_view key,
                     const uint8_t* data, uint32_t length, WriteOp op, Edit& edit);

// Plans new keys of one application as one chain: the same records that
// many single puts in order would append, each key's next the one after
// it. On an empty image the records follow the header that the first
// write makes.
EditPlan IniEditPlanKeys(const ImageBytes& image, Index& index, std::string_view app, const KeyWrite* keys,
                         size_t count, Edit& edit);

// Plans a new application with new keys past `end` of an image whose
// last live application's record lies at `lastApp` (0: none); the names
// are not looked at.
EditPlan IniEditPlanNewApp(uint32_t end, uint32_t lastApp, std::string_view app, const KeyWrite* keys,
                           size_t count, Edit& edit);
// Whether a name comes twice among the keys.
bool IniEditNamesRepeat(const KeyWrite* keys, size_t count);

// The planned records, `edit.length` bytes, encoded into `out`.
void IniEditEncode(uint8_t* out, const Edit& edit);
// Places the planned records past the copy's end (its size field not yet
// raised), where the file's write takes them from.
void IniEditStage(ImageBytes& image, const Edit& edit);
// Takes the staged records back after a failed write.
void IniEditCancel(ImageBytes& image, const Edit& edit);
// The copy and its index as the file holds them after the write: the size
// field, the link, and the entries added, replaced or marked dead.
void IniEditCommit(ImageBytes& image, Index& index, const Edit& edit);

// Whether every live entry lies below `base`, and the copy cut back to
// it: the entries past it, all dead, leave the index where they can.
bool IniEditAllDeadPast(const Index& index, uint64_t base);
void IniEditCutTo(ImageBytes& image, Index& index, uint64_t base);

}  // namespace prf
