/* liborvdl.so: detects the installed planning applications, reports their OFML data
 * folders, installs ZOPRA data packages and registers manufacturers in the
 * applications' configuration files.
 *
 * Texts crossing this boundary are zero-terminated UTF-8; a null text counts as an
 * empty one. Every record and text the library hands out is allocated by the library,
 * never freed by it and must be neither freed nor written by the host; it stays valid
 * while the library is loaded. Calls come one at a time from the host's thread;
 * only `progress` may be called while another export runs. */
#ifndef ORVDL_H
#define ORVDL_H

#include <stddef.h>
#include <stdint.h>

#if defined(__i386__)
#define ORVDL_CALL __attribute__((stdcall))
#else
#define ORVDL_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One byte, 0 for false and 1 for true. */
typedef uint8_t orvdl_bool;

#define ORVDL_MAX_APPLICATIONS 11
#define ORVDL_MAX_DATA_FOLDERS 101

#pragma pack(push, 1)

/* One installed application (filled by getInstalledApplications). */
typedef struct TInstalledApplication {
    char AppName[51];     /* display name */
    char AppVersion[22];  /* detected version */
    char AppPath[256];    /* install folder */
    char ExePath[256];    /* main file, empty when none exists */
    uint8_t InUse;        /* 1 when the application runs or its main file is in use */
    uint8_t Reserved[256];
} TInstalledApplication;

/* One OFML data folder (filled by getFolders). */
typedef struct TDataFolder {
    char Path[256];       /* with a trailing '/' */
    int32_t Reserved1;    /* always 0 */
    int32_t Reserved2;    /* always 0 */
    uint8_t Reserved3;    /* always 0 */
    uint8_t HasInstallDb; /* 1 when "install.db" exists in the folder */
    uint8_t Padding[2];   /* not written */
} TDataFolder;

#pragma pack(pop)

/* Arrays owned by the host: every slot is set to null, then filled from slot 0 upward. */
typedef TInstalledApplication* TInstalledApplications[ORVDL_MAX_APPLICATIONS];
typedef TDataFolder* TDataFolders[ORVDL_MAX_DATA_FOLDERS];

/* File names, the last element null. */
typedef char** TManuPkgFileList;

/* Gives the address of the host callback of that name, or null. */
typedef void* (ORVDL_CALL *TCallbackResolver)(const char* pName);

/* "getManuPkgFileList": stores the host's list of the manufacturer's files in *pList
 * (null or empty when none); the library hands it back through "deleteList". */
typedef orvdl_bool (ORVDL_CALL *TGetManuPkgFileList)(const char* pManufacturer,
                                                     TManuPkgFileList* pList, int32_t pFlag);
/* "setManuPkgFileList": records the listed files for the manufacturer; a null list
 * deletes all of its files. The list is valid only during the call. */
typedef orvdl_bool (ORVDL_CALL *TSetManuPkgFileList)(const char* pManufacturer,
                                                     TManuPkgFileList pList);
/* "deleteList": releases a list that getManuPkgFileList produced. */
typedef void (ORVDL_CALL *TDeleteList)(TManuPkgFileList pList);

/* True when all three callbacks were found. */
orvdl_bool ORVDL_CALL initCallbacks(TCallbackResolver pResolver);
/* Short codes separated by ";"; always 0. */
int32_t ORVDL_CALL setExcludedApplications(const char* pExcluded);
/* 0, or -1 to -6. */
int32_t ORVDL_CALL convertWebEnabledSystem(const char* pDataRoot);
/* 0, -1, -2 or -3; *pVersion may receive the library's constant "0". */
int32_t ORVDL_CALL getWebEnabledVersion(const char** pVersion, const char** pDataFolder);
/* 0 or -1; pAppPath and pLang may be null. */
int32_t ORVDL_CALL setInstalledApplication(const char* pAppName, const char* pAppVersion,
                                           const char* pAppPath, const char* pLang);
/* 0, or -1 for an empty text. */
int32_t ORVDL_CALL SetDefaultFolder(const char* pDefaultFolder);
/* Number of data folders filled in. */
int32_t ORVDL_CALL getFolders(TDataFolder** pFolders);
/* Progress of the running extraction or test. */
void ORVDL_CALL progress(int32_t* pProgress);
/* 0 or the first negative code. */
int32_t ORVDL_CALL installPackage(const char* pPackage);
/* 0 or -1; *pManuPath receives the manufacturer's data folder. */
int32_t ORVDL_CALL getPackageInfo(const char* pPackage, const char** pManuPath);
/* 0 or -1; pPackage without ".zip". */
int32_t ORVDL_CALL checkData(const char* pPackage);
/* 0 or -1. */
int32_t ORVDL_CALL getInstalledApplications(TInstalledApplication** pApps);

#ifdef __cplusplus
}
#endif

/* The layout is binding: the host reads these records byte by byte. */
#ifdef __cplusplus
#define ORVDL_STATIC_ASSERT static_assert
#else
#define ORVDL_STATIC_ASSERT _Static_assert
#endif
ORVDL_STATIC_ASSERT(sizeof(TInstalledApplication) == 842, "TInstalledApplication size");
ORVDL_STATIC_ASSERT(offsetof(TInstalledApplication, AppName) == 0, "AppName offset");
ORVDL_STATIC_ASSERT(offsetof(TInstalledApplication, AppVersion) == 51, "AppVersion offset");
ORVDL_STATIC_ASSERT(offsetof(TInstalledApplication, AppPath) == 73, "AppPath offset");
ORVDL_STATIC_ASSERT(offsetof(TInstalledApplication, ExePath) == 329, "ExePath offset");
ORVDL_STATIC_ASSERT(offsetof(TInstalledApplication, InUse) == 585, "InUse offset");
ORVDL_STATIC_ASSERT(offsetof(TInstalledApplication, Reserved) == 586, "Reserved offset");
ORVDL_STATIC_ASSERT(sizeof(TDataFolder) == 268, "TDataFolder size");
ORVDL_STATIC_ASSERT(offsetof(TDataFolder, Path) == 0, "Path offset");
ORVDL_STATIC_ASSERT(offsetof(TDataFolder, Reserved1) == 256, "Reserved1 offset");
ORVDL_STATIC_ASSERT(offsetof(TDataFolder, Reserved2) == 260, "Reserved2 offset");
ORVDL_STATIC_ASSERT(offsetof(TDataFolder, Reserved3) == 264, "Reserved3 offset");
ORVDL_STATIC_ASSERT(offsetof(TDataFolder, HasInstallDb) == 265, "HasInstallDb offset");
ORVDL_STATIC_ASSERT(offsetof(TDataFolder, Padding) == 266, "Padding offset");
ORVDL_STATIC_ASSERT(sizeof(orvdl_bool) == 1, "Boolean is one byte");
#undef ORVDL_STATIC_ASSERT

#endif /* ORVDL_H */
