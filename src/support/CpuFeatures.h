// What the processor offers beyond the build's baseline, asked once per
// process (thread-safe). Kernels built for a wider instruction set run only
// where these say so. False for every feature off x86-64.
#ifndef KYVORA_SUPPORT_CPUFEATURES_H
#define KYVORA_SUPPORT_CPUFEATURES_H

namespace kyvora {
namespace cpu {

bool HasAvx();
bool HasAvx2();
bool HasPopcnt();

}  // namespace cpu
}  // namespace kyvora

#endif  // KYVORA_SUPPORT_CPUFEATURES_H
