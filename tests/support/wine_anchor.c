/* Keeps a Wine prefix's session up while a test run starts program after program in it. Without a
   program that stays, Wine's own system processes end with each test program and start again with
   the next, which costs seconds per start on a busy machine and far more under emulation. It only
   waits; the run ends it with "wineserver -k". */
#include <windows.h>

int main(void) {
    Sleep(INFINITE);
    return 0;
}
