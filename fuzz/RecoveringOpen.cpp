/*
 * Writes the input, reads the header and checks it, then rebuilds a missing index.
 */
#include "RecoveringOpen.h"

#include "AdvInvariants.h"
#include "FileAccess.h"
#include "FuzzCheck.h"
#include "FuzzInputFile.h"

AdvResult RecoveringOpen::Open(FuzzInputFile& input, const uint8_t* data, size_t size, FileAccess& access,
                               AdvFile& file) {
  FuzzCheck(access.OpenForReading(input.Write(data, size)), "the input file opens");
  // No trace: this open formats nothing.
  file.setRecoveryTrace(nullptr);
  AdvResult result = file.ReadHeader(access);
  AdvInvariants::CheckHeader(file, result, access.size());
  // Only a missing index triggers recovery, with false choosing the slow scan.
  if (result.code() == AdvResult::kIndexTablesMissing) result = file.RecoverIndex(access, false);
  return result;
}
