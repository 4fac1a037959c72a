// Answers of the inner operations (engine, assessment, composition, compare,
// configuration). They carry the values of the exported functions' return
// codes, so an answer can be handed up unchanged.
#ifndef KYVORA_SUPPORT_STATUS_H
#define KYVORA_SUPPORT_STATUS_H

#include <cstdint>

#include <kyvora/kyvora.h>

namespace kyvora {

constexpr int32_t kOk = KY_OK;              // 1: done
constexpr int32_t kFailed = 0;              // a step failed (after its error line)
constexpr int32_t kNullArg = KY_ERR_INPUT;  // -3: a pointer argument is null

}  // namespace kyvora

#endif
