#include "support/fake_app.h"

#include <cstdlib>

namespace morvi::test {

// The trade states come with the trade modules; until a test needs them
// they are not built.
Trade2& FakeApp::trade2() { std::abort(); }
RatesState& FakeApp::rates() { std::abort(); }

}  // namespace morvi::test
