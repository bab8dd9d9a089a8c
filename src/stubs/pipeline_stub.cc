// Placeholder for the run pipeline. Deleted when it lands.
#include "main/pipeline.h"

namespace lw {
Result<std::vector<Finding>> run_pipeline(const Cli&, const RepositoryRoot&, const PipelineOptions&) {
  return std::vector<Finding>{};
}
}  // namespace lw
