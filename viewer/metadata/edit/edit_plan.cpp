/*
 * Records edits as positions in the untouched source bytes and builds the new image from them in
 * one step. The IFD writer turns tag changes into overwrites where the old place fits, and
 * otherwise collects values and tables in its tail, with offsets counted from the start of the
 * TIFF block. The caller must store each returned table offset in the pointer that leads to it,
 * and commit the tail only after the last directory, since writing one may lengthen it.
 */
#include "viewer/metadata/edit/edit_plan.h"

#include <cstring>

#include "viewer/metadata/edit/byte_order.h"
#include "viewer/metadata/edit/stable_sort.h"

namespace metadata {

void EditPlan::AddOverwrite(std::uint64_t position, Bytes bytes) {
  if (bytes.empty()) return;
  // The size is compared by subtraction behind the position test, so a huge position cannot wrap.
  // Dropping bytes the file already holds is what lets a plan stay empty when nothing changes.
  if (fileData && position <= fileSize && bytes.size() <= fileSize - position &&
      std::memcmp(fileData + position, bytes.data(), bytes.size()) == 0)
    return;
  overwrites.push_back({position, std::move(bytes)});
}

void EditPlan::AddInsertion(std::uint64_t position, Bytes bytes) {
  if (bytes.empty()) return;
  insertions.push_back({position, std::move(bytes)});
}

int ApplyPlan(const EditPlan& plan, Bytes& image, const char** why) {
  image.clear();
  std::vector<const PlanEdit*> ins;
  ins.reserve(plan.insertions.size());
  std::uint64_t added = 0;
  for (const PlanEdit& e : plan.insertions) {
    if (e.position > plan.fileSize) {
      if (why) *why = "plan-range";
      return 3;
    }
    ins.push_back(&e);
    added += e.bytes.size();
  }
  // Ascending order lets the copy below run forward only, and lets both shift loops stop at the
  // first insertion behind the overwrite.
  StableSort(ins, [](const PlanEdit* a, const PlanEdit* b) { return a->position < b->position; });
  const std::uint64_t total = plan.fileSize + added;
  // Shifted overwrite positions are checked before anything is copied.
  for (const PlanEdit& o : plan.overwrites) {
    std::uint64_t shift = 0;
    for (const PlanEdit* e : ins) {
      // An insertion at the overwrite's own position counts, because the original byte there moves
      // behind it: with 12 bytes inserted at 100, an overwrite at 100 lands at 112 and one at 99
      // stays.
      if (e->position > o.position) break;
      shift += e->bytes.size();
    }
    if (o.position > plan.fileSize || o.position + shift > total || o.bytes.size() > total - (o.position + shift)) {
      if (why) *why = "plan-range";
      return 3;
    }
  }
  // One allocation of the final size and one pass over the loaded bytes (no zero fill first).
  image.reserve(static_cast<std::size_t>(total));
  std::uint64_t from = 0;
  for (const PlanEdit* e : ins) {
    image.insert(image.end(), plan.fileData + from, plan.fileData + e->position);
    image.insert(image.end(), e->bytes.begin(), e->bytes.end());
    from = e->position;
  }
  image.insert(image.end(), plan.fileData + from, plan.fileData + plan.fileSize);
  for (const PlanEdit& o : plan.overwrites) {
    std::uint64_t shift = 0;
    for (const PlanEdit* e : ins) {
      if (e->position > o.position) break;
      shift += e->bytes.size();
    }
    std::memcpy(image.data() + o.position + shift, o.bytes.data(), o.bytes.size());
  }
  return 0;
}

// Collects the byte ranges of the IFD tables for WritableInPlace. A table takes 2 count bytes, 12
// per entry and 4 for the next offset, so one at 8 with 10 entries covers 8 up to 134, end
// excluded. The IFD behind IFD0 and the Interop IFD are read here only for their ranges; an
// unreadable one adds none.
IfdWriter::IfdWriter(const TiffStructure& t, const std::uint8_t* b, std::uint64_t offset, EditPlan& p)
    : tiff(t), block(b), blockOffset(offset), plan(p) {
  auto add = [this](const IfdRecord& r) {
    if (r.present) tables_.push_back({r.offset, r.offset + 2 + 12ull * r.entries.size() + 4});
  };
  add(tiff.ifd0);
  add(tiff.exif);
  add(tiff.gps);
  if (!block) return;
  IfdRecord extra;
  if (tiff.ifd0.present && tiff.ifd0.nextOffset != 0 &&
      ReadIfd(block, tiff.length, tiff.littleEndian, tiff.ifd0.nextOffset, extra))
    add(extra);
  if (const IfdEntry* e = tiff.exif.present ? FindEntry(tiff.exif, kTagInteropPointer) : nullptr) {
    if ((e->type == kShort || e->type == kLong) && e->count == 1 && e->valid) {
      const std::uint64_t at = e->type == kShort ? LoadU16(block + e->valuePos, tiff.littleEndian)
                                                 : LoadU32(block + e->valuePos, tiff.littleEndian);
      IfdRecord interop;
      if (ReadIfd(block, tiff.length, tiff.littleEndian, at, interop)) add(interop);
    }
  }
}

bool IfdWriter::WritableInPlace(const IfdEntry& e) const {
  if (!e.valid) return false;
  if (e.inlineValue) return true;
  for (const Range& r : tables_)
    if (e.valuePos < r.end && r.begin < e.valuePos + e.valueLength) return false;
  return true;
}

// Must run before TailOffset is taken, as TIFF places values and tables at even offsets. With a
// 1001-byte block and an empty tail, one zero is added and the next piece starts at 1002.
void IfdWriter::PadTail() {
  if ((tiff.length + tail.size()) % 2) tail.push_back(0);
}

Bytes IfdWriter::EncodeEntry(const TagValue& v) {
  const bool le = tiff.littleEndian;
  Bytes e;
  e.reserve(12);
  PutU16(e, le, v.tag);
  PutU16(e, le, v.type);
  PutU32(e, le, v.count);
  if (v.value.size() <= 4) {
    e.insert(e.end(), v.value.begin(), v.value.end());
    // Zero-fills a short value on the right: one SHORT makes 10 bytes, then two zeros follow.
    e.resize(12, 0);
  } else {
    PadTail();
    PutU32(e, le, TailOffset());
    tail.insert(tail.end(), v.value.begin(), v.value.end());
  }
  return e;
}

bool IfdWriter::RewriteIfd(const IfdRecord& ifd, std::uint32_t ifdKind, const std::vector<TagValue>& changes,
                           std::uint32_t& newOffset) {
  newOffset = 0;
  if (changes.empty()) return true;
  for (const TagValue& c : changes) expected.push_back({ifdKind, c.tag, c.type, c.count, c.value});

  // One change that does not fit its old place is enough to rebuild the whole table; until that is
  // known, nothing is recorded in the plan.
  bool inPlace = !ifd.entries.empty();
  for (const TagValue& c : changes) {
    const IfdEntry* e = FindEntry(ifd, c.tag);
    if (!e || e->type != c.type || e->count != c.count || !WritableInPlace(*e)) {
      inPlace = false;
      break;
    }
  }
  if (inPlace) {
    for (const TagValue& c : changes) plan.AddOverwrite(blockOffset + FindEntry(ifd, c.tag)->valuePos, c.value);
    return true;
  }

  struct Row {
    std::uint16_t tag;
    Bytes bytes;
  };
  std::vector<Row> rows;
  rows.reserve(ifd.entries.size() + changes.size());
  std::vector<bool> used(changes.size(), false);
  for (const IfdEntry& e : ifd.entries) {
    const TagValue* change = nullptr;
    for (std::size_t i = 0; i < changes.size(); ++i) {
      if (changes[i].tag == e.tag) {
        change = &changes[i];
        used[i] = true;
      }
    }
    // Even in a rebuild, an out-of-line value of the same type and count is overwritten at its old
    // place, and its copied entry still points there. An inline value has to be encoded anew,
    // since the new table replaces the entry that held it.
    if (change && change->type == e.type && change->count == e.count && !e.inlineValue && WritableInPlace(e)) {
      plan.AddOverwrite(blockOffset + e.valuePos, change->value);
      rows.push_back({e.tag, Bytes(block + e.entryPos, block + e.entryPos + 12)});
    } else if (change) {
      rows.push_back({e.tag, EncodeEntry(*change)});
    } else {
      rows.push_back({e.tag, Bytes(block + e.entryPos, block + e.entryPos + 12)});
    }
  }
  for (std::size_t i = 0; i < changes.size(); ++i)
    if (!used[i]) rows.push_back({changes[i].tag, EncodeEntry(changes[i])});
  StableSort(rows, [](const Row& a, const Row& b) { return a.tag < b.tag; });
  // The plan and the tail may already hold pieces of this directory, so after false the plan must
  // not be applied.
  if (rows.size() > kMaxIfdEntries) return false;

  Bytes table;
  table.reserve(2 + 12 * rows.size() + 4);
  PutU16(table, tiff.littleEndian, static_cast<std::uint16_t>(rows.size()));
  for (const Row& r : rows) table.insert(table.end(), r.bytes.begin(), r.bytes.end());
  PutU32(table, tiff.littleEndian, ifd.nextOffset);
  PadTail();
  newOffset = TailOffset();
  tail.insert(tail.end(), table.begin(), table.end());
  return true;
}

std::uint32_t IfdWriter::AppendIfd(std::uint32_t ifdKind, const std::vector<TagValue>& entries) {
  for (const TagValue& c : entries) expected.push_back({ifdKind, c.tag, c.type, c.count, c.value});
  std::vector<TagValue> sorted = entries;
  StableSort(sorted, [](const TagValue& a, const TagValue& b) { return a.tag < b.tag; });
  Bytes table;
  table.reserve(2 + 12 * sorted.size() + 4);
  PutU16(table, tiff.littleEndian, static_cast<std::uint16_t>(sorted.size()));
  for (const TagValue& v : sorted) {
    // Encoding may append to the tail, so it has to be finished before the table's own offset is
    // taken.
    const Bytes e = EncodeEntry(v);
    table.insert(table.end(), e.begin(), e.end());
  }
  PutU32(table, tiff.littleEndian, 0);
  PadTail();
  const std::uint32_t at = TailOffset();
  tail.insert(tail.end(), table.begin(), table.end());
  return at;
}

}  // namespace metadata
