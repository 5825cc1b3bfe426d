/*
 * Puts a listing into one of the SortType orders, using keys that must already be in the items.
 * SortItems sorts an array of indices rather than the items themselves, then moves each item once
 * into its final place and reverses the result if asked. For the explorer order, ExplorerOrder
 * builds a tree from the path components and ListNode numbers it, files of a folder ahead of its
 * subfolders.
 */
#include <algorithm>
#include <map>
#include <memory>
#include <numeric>

#include "viewer/filelist/sort_types.h"
#include "viewer/filelist/text_order.h"

namespace filelist {

std::vector<std::wstring> SplitPathComponents(const std::wstring& path) {
  std::vector<std::wstring> out;
  size_t start = 0;
  // Runs one step past the end so that the last component is closed as well. Empty pieces are
  // dropped: "/a//b" gives "a" and "b".
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == L'\\' || path[i] == L'/') {
      if (i > start) out.emplace_back(path, start, i - start);
      start = i + 1;
    }
  }
  return out;
}

namespace {

// A node is marked when an item's path ends there. It may have children too, when the list holds
// both "x/a.zip" and "x/a.zip/b.jpg".
struct TreeNode {
  std::map<std::wstring, std::unique_ptr<TreeNode>> children;  // exact component text
  bool marked = false;
  std::int64_t position = -1;
};

using Child = std::pair<const std::wstring*, TreeNode*>;

// Numbers the marked nodes below node. The counter is shared through the recursion, so positions
// run on without gaps: for b/1.jpg, a/2.jpg and z.jpg, z.jpg gets 0, a/2.jpg 1 and b/1.jpg 2.
void ListNode(TreeNode& node, std::int64_t& next) {
  std::vector<Child> files, folders;
  for (auto& [name, child] : node.children) {
    if (child->marked && child->children.empty()) {
      files.emplace_back(&name, child.get());
    } else {
      folders.emplace_back(&name, child.get());
    }
  }
  auto byName = [](const Child& a, const Child& b) { return NaturalLess(*a.first, *b.first); };
  // The map yields children in exact text order and the sort is stable, so names that compare
  // equal in natural order still come out in a fixed order.
  std::stable_sort(files.begin(), files.end(), byName);
  std::stable_sort(folders.begin(), folders.end(), byName);
  for (auto& f : files) f.second->position = next++;
  for (auto& f : folders) {
    // An item that also has children is numbered just before its contents.
    if (f.second->marked) f.second->position = next++;
    ListNode(*f.second, next);
  }
}

}  // namespace

std::vector<std::int64_t> ExplorerOrder(const std::vector<SortItem>& items) {
  TreeNode root;
  std::vector<TreeNode*> nodeOf(items.size(), nullptr);
  for (size_t k = 0; k < items.size(); ++k) {
    std::vector<std::wstring> parts = SplitPathComponents(items[k].path);
    // A path without components keeps a null node and the position -1, which SortItems places
    // last.
    if (parts.empty()) continue;
    TreeNode* node = &root;
    for (std::wstring& part : parts) {
      auto& slot = node->children[std::move(part)];
      if (!slot) slot = std::make_unique<TreeNode>();
      node = slot.get();
    }
    node->marked = true;
    // The pointer stays valid while the tree grows because each node is owned by a unique_ptr.
    // Items with the same components share a node and therefore a position.
    nodeOf[k] = node;
  }
  std::int64_t next = 0;
  ListNode(root, next);
  std::vector<std::int64_t> positions(items.size(), -1);
  for (size_t k = 0; k < items.size(); ++k) {
    if (nodeOf[k]) positions[k] = nodeOf[k]->position;
  }
  return positions;
}

void SortItems(std::vector<SortItem>& items, int type, bool reverse) {
  if (type < 0 || type >= kSortTypeCount) type = static_cast<int>(SortType::Name);
  const size_t n = items.size();
  if (n >= 2) {
    // Keys are computed once; the comparisons themselves allocate nothing.
    std::vector<std::wstring_view> base(n);
    // The views point into the items' own path strings, so no item may be moved or changed until
    // the sort is done.
    for (size_t k = 0; k < n; ++k) base[k] = SortBaseNameView(items[k].path);
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    // The orders by time and the explorer order never compare names.
    const bool byName = type != static_cast<int>(SortType::Modified) && type != static_cast<int>(SortType::Created) &&
                        type != static_cast<int>(SortType::Explorer);
    NaturalKeys keys;
    const bool keyed = byName && keys.Build(base);
    auto natural = [&](std::uint32_t x, std::uint32_t y) {
      // When Build returns false, names are compared directly on the views.
      return keyed ? keys.Less(x, y) : NaturalLessBase(base[x], base[y]);
    };
    auto byTime = [&](std::uint64_t SortItem::*field) {
      return [&, field](std::uint32_t x, std::uint32_t y) {
        const SortItem& a = items[x];
        const SortItem& b = items[y];
        // Items with times go ahead of those without. Two without times compare equal, and the
        // stable sort leaves them in their incoming order.
        return a.hasTimes && (!b.hasTimes || a.*field < b.*field);
      };
    };
    switch (static_cast<SortType>(type)) {
      case SortType::Name:
        std::sort(order.begin(), order.end(), natural);
        break;
      case SortType::Modified:
        std::stable_sort(order.begin(), order.end(), byTime(&SortItem::modified));
        break;
      case SortType::Created:
        std::stable_sort(order.begin(), order.end(), byTime(&SortItem::created));
        break;
      case SortType::Size:
        std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
          if (items[x].size != items[y].size) return items[x].size < items[y].size;
          return natural(x, y);
        });
        break;
      case SortType::Extension: {
        std::vector<std::wstring_view> ext(n);
        for (size_t k = 0; k < n; ++k) ext[k] = SortExtensionView(base[k]);
        std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
          const int c = CompareFoldedExtensions(ext[x], ext[y]);
          if (c != 0) return c < 0;
          return natural(x, y);
        });
        break;
      }
      case SortType::DateTaken:
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
          const SortItem& a = items[x];
          const SortItem& b = items[y];
          // Testing a first makes two items without times compare equal, as a strict ordering
          // requires. Such items go last even if they have a date key.
          if (!a.hasTimes) return false;
          if (!b.hasTimes) return true;
          if (a.dateTakenKey == b.dateTakenKey) return natural(x, y);
          return a.dateTakenKey < b.dateTakenKey;
        });
        break;
      case SortType::Explorer: {
        const std::vector<std::int64_t> pos = ExplorerOrder(items);
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
          if (pos[x] < 0) return false;
          if (pos[y] < 0) return true;
          return pos[x] < pos[y];
        });
        break;
      }
      case SortType::Rating:
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
          // The highest rating comes first, unlike the ascending size order; ties fall back to the
          // name.
          if (items[x].rating != items[y].rating) return items[x].rating > items[y].rating;
          return natural(x, y);
        });
        break;
    }
    std::vector<SortItem> sorted;
    sorted.reserve(n);
    // order holds each index exactly once, so no item is moved from twice.
    for (std::uint32_t k : order) sorted.push_back(std::move(items[k]));
    items.swap(sorted);
  }
  // The whole finished order is turned, ties and placeless items included: entries without times,
  // last until now, come first.
  if (reverse) std::reverse(items.begin(), items.end());
}

}  // namespace filelist
