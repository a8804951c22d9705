// Entry of the launcher; for now it only names itself.
#include <cstdio>

int main() {
  std::puts("KorvidLogin");
  return 0;
}
