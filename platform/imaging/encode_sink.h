#pragma once
// Writing an encoder's bytes into a file descriptor: every byte or a failure, never a short write.
#include <cstddef>
#include <cstdint>

namespace plat::imaging::detail {

bool WriteFully(int fd, const void* data, size_t size);

}  // namespace plat::imaging::detail
