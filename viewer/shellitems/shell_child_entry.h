#pragma once
// A child of a listed shell folder with its item list relative to that folder, kept beside
// the tree item made from it until the listing is sorted; it frees its list.
#include "platform/shell/shell.h"
#include "viewer/shellitems/tree_worker.h"

namespace shellitems {

struct ShellChildEntry {
  PITEMID_CHILD child = nullptr;
  ShellTreeItem item;
  ShellChildEntry() = default;
  ShellChildEntry(ShellChildEntry&& o) noexcept : child(o.child), item(std::move(o.item)) { o.child = nullptr; }
  ShellChildEntry& operator=(ShellChildEntry&& o) noexcept {
    if (this != &o) {
      ILFree(child);
      child = o.child;
      o.child = nullptr;
      item = std::move(o.item);
    }
    return *this;
  }
  ~ShellChildEntry() { ILFree(child); }
};

}  // namespace shellitems
