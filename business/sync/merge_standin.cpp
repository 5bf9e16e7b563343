/*
 * Answers a four-path merge with a fixed failure, neither reading nor writing any path.
 */
#include "business/sync/merge.h"

Result<MergeOutcome> sync_merge(const std::filesystem::path&, const std::filesystem::path&,
                                const std::filesystem::path&, const std::filesystem::path&) {
  return fail("ainda não disponível nesta versão: sync_merge");
}
