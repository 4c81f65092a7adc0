/* A library someone left where the studio may be started, named like the document library. Its
 * constructor leaves a marker in the folder the process runs in; if the studio ever loads it, the
 * marker says so. It also answers the library's version call, as a real impostor would. */
#include <stdint.h>
#include <stdio.h>

__attribute__((constructor)) static void plantedLibraryLoaded(void)
{
    FILE* marker = fopen("planted-library-constructor-ran", "w");
    if (marker != NULL) {
        fputs("the planted library was loaded\n", marker);
        fclose(marker);
    }
}

__attribute__((visibility("default"))) uint32_t tamarind_ffi_abi_version(void) { return 1; }
