// Memory exhaustion ends the process at once with the size that was asked
// for; nothing is unwound and no handler runs.
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <new>

namespace {

// Builds the message in a stack buffer and writes it straight to standard error, so reporting
// needs no further allocation; the 21-character prefix, the digits of a 64-bit size and the
// 14-character tail fit in the 80 bytes.
[[noreturn]] void allocation_failed(std::size_t size) noexcept {
  char line[80] = "memory allocation of ";
  char* end = line + sizeof("memory allocation of ") - 1;
  end = std::to_chars(end, line + 50, size).ptr;
  constexpr char tail[] = " bytes failed\n";
  // Skips the array's terminating null, so only the text and its newline are written.
  for (char c : tail) {
    if (c != '\0') *end++ = c;
  }
  (void)!::write(STDERR_FILENO, line, static_cast<std::size_t>(end - line));
  std::abort();
}

void* allocate(std::size_t size) noexcept {
  // A zero-byte request still gets a distinct non-null pointer, as operator new must return.
  if (size == 0) size = 1;
  void* p = std::malloc(size);
  if (p == nullptr) allocation_failed(size);
  return p;
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) noexcept {
  const auto align = static_cast<std::size_t>(alignment);
  if (size == 0) size = 1;
  // aligned_alloc wants a size that is a multiple of the alignment: 10 bytes at 16 become 16,
  // while the report keeps the 10 that was asked for.
  const std::size_t rounded = (size + align - 1) / align * align;
  void* p = std::aligned_alloc(align, rounded);
  if (p == nullptr) allocation_failed(size);
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The nothrow forms abort as well, since allocate never returns null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate_aligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate_aligned(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, a);
}

// Each form frees with std::free, which matches malloc and aligned_alloc alike; size and alignment
// arguments are not needed.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
