/* Asks about a running program from outside, as the system or another program would, for the
   end-to-end tests. One command, one line on stdout:
     window_probe token                  this process's token: "token queried=0|1 type=N elevated=0|1"
                                         (a program of the same user and prefix gets the same token)
     window_probe endsession TITLE 0|1   sends that window WM_QUERYENDSESSION, then WM_ENDSESSION with
                                         the given flag, as a log-off does: "queryendsession sent=0|1
                                         result=N endsession sent=0|1"
   Exit status 0, or 2 when the window is not there. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static int token(void) {
    HANDLE t = NULL;
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    TOKEN_ELEVATION elevation = {0};
    DWORD size = 0;
    int queried = 0;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &t)) {
        queried = GetTokenInformation(t, TokenElevationType, &type, sizeof type, &size) &&
                  GetTokenInformation(t, TokenElevation, &elevation, sizeof elevation, &size);
        CloseHandle(t);
    }
    printf("token queried=%d type=%d elevated=%d\n", queried, (int)type, elevation.TokenIsElevated != 0);
    return 0;
}

static int endsession(HWND window, int ending) {
    DWORD_PTR result = 0, ignored = 0;
    LRESULT sent = SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 30000,
                                       &result);
    printf("queryendsession sent=%d result=%ld ", sent != 0, (long)result);
    fflush(stdout);
    /* When the session ends, the program ends inside this message: no answer is the answer. */
    sent = SendMessageTimeoutA(window, WM_ENDSESSION, (WPARAM)ending, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 30000,
                               &ignored);
    printf("endsession sent=%d\n", sent != 0);
    return 0;
}

int main(int argc, char** argv) {
    HWND window;
    if (argc == 2 && !strcmp(argv[1], "token")) return token();
    if (argc < 3) return 1;
    window = FindWindowA(NULL, argv[2]);
    if (!window) {
        printf("no window\n");
        return 2;
    }
    if (argc == 4 && !strcmp(argv[1], "endsession")) return endsession(window, atoi(argv[3]) != 0);
    return 1;
}
