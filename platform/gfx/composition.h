#pragma once
// Composition of swap chains onto windows: a device, targets bound to a window, visuals
// with a swap chain or a surface as content. A commit makes the window show the first
// swap chain of its target's visual tree (its last presented frame); until then the
// window keeps showing what it showed before.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/gfx_types.h"

namespace plat::gfx {

class Device;
class SwapChain;
class CompositionDevice;

class CompositionSurface {
 public:
  CompositionSurface(uint64_t domain, uint32_t width, uint32_t height);
  // The area to draw into as a bitmap, and the offset of the update area inside it.
  HRESULT BeginDraw(BitmapPtr& bitmap, POINT& offset);
  HRESULT EndDraw();
  const BitmapPtr& Pixels() const { return pixels_; }

 private:
  BitmapPtr pixels_;
  bool drawing_ = false;
};

class Visual {
 public:
  void SetContent(std::shared_ptr<SwapChain> chain) {
    chain_ = std::move(chain);
    surface_.reset();
  }
  void SetContent(std::shared_ptr<CompositionSurface> surface) {
    surface_ = std::move(surface);
    chain_.reset();
  }
  // insertAbove with no reference: above all children; below the reference otherwise.
  HRESULT AddVisual(std::shared_ptr<Visual> child, bool insertAbove, const std::shared_ptr<Visual>& reference);
  void RemoveAllVisuals() { children_.clear(); }
  void SetTransform(const Matrix& m) { transform_ = m; }

  const std::shared_ptr<SwapChain>& ChainContent() const { return chain_; }
  const std::shared_ptr<CompositionSurface>& SurfaceContent() const { return surface_; }
  const std::vector<std::shared_ptr<Visual>>& Children() const { return children_; }
  const Matrix& Transform() const { return transform_; }

 private:
  std::shared_ptr<SwapChain> chain_;
  std::shared_ptr<CompositionSurface> surface_;
  std::vector<std::shared_ptr<Visual>> children_;  // bottom to top
  Matrix transform_;
};

class CompositionTarget {
 public:
  CompositionTarget(HWND hwnd, bool topmost) : hwnd_(hwnd), topmost_(topmost) {}
  HRESULT SetRoot(std::shared_ptr<Visual> root) {
    root_ = std::move(root);
    return S_OK;
  }
  HWND Window() const { return hwnd_; }
  const std::shared_ptr<Visual>& Root() const { return root_; }

 private:
  HWND hwnd_;
  bool topmost_;
  std::shared_ptr<Visual> root_;
};

class CompositionDevice {
 public:
  static HRESULT Create(const std::shared_ptr<Device>& device, std::shared_ptr<CompositionDevice>& out);
  HRESULT CreateTargetForHwnd(HWND hwnd, bool topmost, std::shared_ptr<CompositionTarget>& out);
  HRESULT CreateVisual(std::shared_ptr<Visual>& out);
  HRESULT CreateSurface(uint32_t width, uint32_t height, PixelFormat format, std::shared_ptr<CompositionSurface>& out);
  // Applies the visual trees of all live targets to their windows.
  HRESULT Commit();
  uint32_t CommitCount() const { return commits_; }

 private:
  std::shared_ptr<Device> device_;
  std::vector<std::weak_ptr<CompositionTarget>> targets_;
  uint32_t commits_ = 0;
};

// The swap chain a window shows through its committed composition, or null.
std::shared_ptr<SwapChain> ShownChainOf(HWND hwnd);
// The windows whose committed composition shows `chain`.
std::vector<HWND> WindowsShowing(const SwapChain* chain);

}  // namespace plat::gfx
