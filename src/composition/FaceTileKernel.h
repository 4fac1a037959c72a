// The kernels that fill the face graph's tiles when every face centre is a
// whole pixel: the SSE2 one, and the AVX one (two tile rows to a square
// root) that the library takes where the processor runs it. Both give the
// same bits; tests run each in turn.
#ifndef KYVORA_COMPOSITION_FACE_TILE_KERNEL_H
#define KYVORA_COMPOSITION_FACE_TILE_KERNEL_H

namespace kyvora {

enum class FaceTileKernel { kSse2, kAvx };

// Whether this build and processor run the kernel.
bool FaceTileKernelRuns(FaceTileKernel kernel);

// The kernel the face graph takes from now on, process-wide; false, with
// nothing changed, when the kernel does not run here.
bool UseFaceTileKernel(FaceTileKernel kernel);

}  // namespace kyvora

#endif
