// Shows N message boxes and prints each answer on its own line; the boxes
// are answered from the machine's script, as in the test that starts it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/MessageBox.h"

int main(int argc, char** argv)
{
    int count = argc > 1 ? std::atoi(argv[1]) : 1;
    for (int i = 0; i < count; ++i) {
        int answer = platform::MessageBox(nullptr, "Box " + std::to_string(i), "msgbox_helper", platform::MB_OK);
        std::printf("%d\n", answer);
    }
    return 0;
}
