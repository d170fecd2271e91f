/* libplinset.so: the setup plug-in. Five setup tasks (copy and delete file trees,
 * uninstall older versions, the AutoCAD inventory, the web-enabled generation of the
 * OFML data folder); each appends its steps to the log file named by its last argument
 * and returns a small code, listed with each function.
 *
 * Texts are zero-terminated UTF-8; a null text counts as an empty one, and an empty log
 * file name means no log. The library keeps none of the caller's texts. It needs
 * liborvdl.so beside it (or on the library search path): loading it loads liborvdl.so
 * first, which runs its detection then. Calls come one at a time. */
#ifndef PLINSET_H
#define PLINSET_H

#include <stdint.h>

#if defined(__i386__)
#define PLINSET_CALL __attribute__((stdcall))
#else
#define PLINSET_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the tree pSourceDir into the existing folder pDestDir, overwriting files.
 * 0 OK, 1 source is no folder, 2 destination is no folder, 3 a file failed to copy. */
int32_t PLINSET_CALL plinset_AddFiles(const char* pSourceDir, const char* pDestDir, const char* pLogFile);

/* Deletes the files of pFolder matching pMask (Windows wildcards), with bRecursive
 * (only its low byte counts) also in every subfolder, removing the subfolders emptied;
 * pFolder itself stays. 0 OK, 1 a file failed to be deleted, 2 a folder stayed. */
int32_t PLINSET_CALL plinset_DeleteFiles(const char* pFolder, const char* pMask, int32_t bRecursive,
                                         const char* pLogFile);

/* Runs the uninstaller of the installed programs whose name contains pProduct
 * (ignoring case) and whose version lies in [pMinVersion, pMaxVersion), with " /quiet"
 * and, when pExtraArgs is not null, pExtraArgs. 0 OK, 1 an entry failed. */
int32_t PLINSET_CALL plinset_UninstallApp(const char* pProduct, const char* pMinVersion, const char* pMaxVersion,
                                          const char* pExtraArgs, const char* pLogFile);

/* Writes the installed AutoCAD products into the INI file pIniFile (replacing it).
 * 0 OK, 1 error. */
int32_t PLINSET_CALL plinset_GetAllAutocadVersions(const char* pIniFile, const char* pLogFile);

/* Writes the web-enabled generation and the OFML data folder into the INI file pIniFile
 * (replacing it; nothing is written unless the code is 0). 0 OK, -1 no data folder,
 * -2 more than one data folder, -3 not web-enabled. */
int32_t PLINSET_CALL plinset_GetWebEnabledVersion(const char* pIniFile, const char* pLogFile);

#ifdef __cplusplus
}
#endif

#endif /* PLINSET_H */
