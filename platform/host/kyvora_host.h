/*
 * kyvora_host.h - host stand-ins for the Android pieces the library uses.
 * Exported by libkyvora_host.so, which libostrel_kyvora.so links on the host.
 */
#ifndef KYVORA_HOST_H
#define KYVORA_HOST_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PROP_VALUE_MAX 92

/* bionic's contract: copies the value (at most PROP_VALUE_MAX bytes with the
 * NUL) into value and returns its length; 0 and "" when unset. */
int __system_property_get(const char* name, char* value);
/* Sets a property; an empty value unsets it. Returns 0, or -1 for a null or
 * over-long name or value. Thread-safe. */
int __system_property_set(const char* name, const char* value);

/* Sets the directory under which device paths are looked up. null or ""
 * clears it (device paths are then opened as they are). Returns 0, -1 when
 * dir is not absolute. */
int kyvora_host_set_device_root(const char* dir);
/* Writes the host path for devicePath into out (at most outSize bytes with
 * the NUL) and returns its length; with out null or too small returns the
 * length needed without writing. -1 for a null devicePath. */
int kyvora_host_device_path(const char* devicePath, char* out, size_t outSize);

#ifdef __cplusplus
}
#endif

#endif
