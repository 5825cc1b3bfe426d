/*
 * Drives one libde265 decoder through Begin, a Push for each unit and Finish, which takes the
 * picture by peeking, so that it stays the decoder's own and goes when Release or the next Begin
 * frees the context.
 */
#include "core/decode/hevc_frame.h"

namespace vrellcore {

namespace {

bool HarmlessWarning(de265_error w) {
  return w == DE265_WARNING_NO_WPP_CANNOT_USE_MULTITHREADING || w == DE265_WARNING_NUMBER_OF_THREADS_LIMITED_TO_MAXIMUM;
}

}  // namespace

void HevcFrame::Free::operator()(de265_decoder_context* c) const { de265_free_decoder(c); }

bool HevcFrame::Begin() {
  Release();
  ctx_.reset(de265_new_decoder());
  if (!ctx_) return false;
  de265_set_parameter_bool(ctx_.get(), DE265_DECODER_PARAM_BOOL_SEI_CHECK_HASH, 1);
  return true;
}

bool HevcFrame::Push(const uint8_t* nal, size_t size) {
  if (!ctx_ || size > 0x7FFFFFFF) return false;
  return de265_isOK(de265_push_NAL(ctx_.get(), nal, static_cast<int>(size), 0, nullptr));
}

bool HevcFrame::Finish() {
  if (!ctx_ || !de265_isOK(de265_flush_data(ctx_.get()))) return false;
  int more = 1;
  // Running out of input only ends the loop; whether a picture came out is settled by the last
  // peek, after the warnings have been checked.
  while (more && !de265_peek_next_picture(ctx_.get())) {
    const de265_error err = de265_decode(ctx_.get(), &more);
    if (err == DE265_ERROR_WAITING_FOR_INPUT_DATA) break;
    if (!de265_isOK(err)) return false;
  }
  for (de265_error w = de265_get_warning(ctx_.get()); w != DE265_OK; w = de265_get_warning(ctx_.get()))
    if (!HarmlessWarning(w)) return false;
  image_ = de265_peek_next_picture(ctx_.get());
  return image_ != nullptr;
}

void HevcFrame::Release() {
  image_ = nullptr;
  ctx_.reset();
}

}  // namespace vrellcore
