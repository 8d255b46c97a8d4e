#pragma once

namespace morvi {

// Builds the application and runs its event loop; answers the loop's exit code.
int run(int argc, char** argv);

}  // namespace morvi
