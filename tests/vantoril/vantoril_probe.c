/* A second process for the library's tests: loads libVantoril.so by the path
 * it is given and prints the stored login ("status") or the device id
 * ("deviceid" CONFIG), as a later run of a host program would see them. */
#include "Vantoril.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

typedef int (*StatusFn)(char *, int);
typedef int (*DeviceFn)(const char *, char *, int);

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    char text[1024];
    int n = -1;
    if (strcmp(argv[2], "status") == 0) {
        StatusFn status = (StatusFn)dlsym(lib, "Vantoril_LidGetLoginStatus");
        n = status ? status(text, sizeof text) : -1;
    } else if (strcmp(argv[2], "deviceid") == 0 && argc > 3) {
        DeviceFn device = (DeviceFn)dlsym(lib, "Vantoril_GetDeviceID");
        n = device ? device(argv[3], text, sizeof text) : -1;
    }
    if (n < 0)
        return 4;
    fputs(text, stdout);
    return 0;
}
