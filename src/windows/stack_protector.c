/* The stack protector's runtime for the Windows DLLs, linked into each of them.
 *
 * -fstack-protector-strong makes every function with a local array compare a guard value, at
 * its return, with the one it stored on entry, and call __stack_chk_fail when an overflow has
 * overwritten it; fortified calls (_FORTIFY_SOURCE: __memcpy_chk and the like, from mingw-w64's
 * libssp) call __chk_fail when a copy would pass the end of its destination. libssp's own
 * runtime fills the guard through CryptGenRandom, which makes the DLL import ADVAPI32.dll, and
 * a DLL that needs nothing from the server machine beyond KERNEL32.dll and msvcrt.dll is what
 * the modules promise. So the three names are defined here, and the linker takes libssp's
 * checked copies (which only call __chk_fail) without its runtime.
 *
 * The guard is drawn once, as the DLL loads, from msvcrt's rand_s (the system's random
 * generator), mixed with what Microsoft's compiler seeds its own stack cookie from (time,
 * process and thread, counters) and the DLL's load address, in case rand_s is missing. A smashed
 * stack ends the process at once, as the Microsoft compiler's checks do, with
 * STATUS_STACK_BUFFER_OVERRUN: the server is gone either way, and nothing is left to run on a
 * stack an attacker wrote. Built without the stack protector itself: the guard changes here.
 */
#define _CRT_RAND_S
#include <stdint.h>
#include <stdlib.h>
#include <windows.h>

/* Never zero: a guard of 0 would be matched by the NUL that ends an overflowing string. */
uintptr_t __stack_chk_guard = (uintptr_t)0x2f8c3b6d5a1e7049ULL;

__attribute__((constructor)) static void DrawStackGuard(void) {
    uintptr_t guard = (uintptr_t)&__stack_chk_guard;
    unsigned int random_bits = 0;
    for (unsigned int i = 0; i < sizeof guard / sizeof random_bits; ++i) {
        if (rand_s(&random_bits) == 0) {
            guard = (guard << 31 | guard >> (sizeof guard * 8 - 31)) ^ random_bits;
        }
    }
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    guard ^= (uintptr_t)now.dwLowDateTime ^ ((uintptr_t)now.dwHighDateTime << 7) ^
             ((uintptr_t)GetCurrentProcessId() << 11) ^ ((uintptr_t)GetCurrentThreadId() << 3) ^
             (uintptr_t)GetTickCount64() ^ (uintptr_t)counter.QuadPart;
    __stack_chk_guard = guard != 0 ? guard : (uintptr_t)0x2f8c3b6d5a1e7049ULL;
}

__attribute__((noreturn)) static void EndProcess(const char* why) {
    OutputDebugStringA(why);
    TerminateProcess(GetCurrentProcess(), 0xC0000409u); /* STATUS_STACK_BUFFER_OVERRUN */
    for (;;) {
        __builtin_trap();
    }
}

__attribute__((noreturn)) void __stack_chk_fail(void) {
    EndProcess("PelmUdf: stack smashing detected, the process is ended\n");
}

__attribute__((noreturn)) void __chk_fail(void) {
    EndProcess("PelmUdf: buffer overflow detected, the process is ended\n");
}
