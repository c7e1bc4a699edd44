// The cube's trace computed again from its description alone, sharing no
// code with the program: eight corners that move by a velocity whose signs
// flip at the edges of an 800 x 600 area, turned by a two-angle transform
// whose angle grows by 0.02 a frame, every step in single precision, each
// edge printed by printf("%f"). The program's trace must equal it byte for
// byte. Built, like the program, without fused multiply-adds.
// Usage: cube-reference [FIRST_FRAME]   frames before it are computed only.
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

struct Corner {
    float x, y, z;
};

Corner corners[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                     {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
float stepX = 0.05f, stepY = 0.05f;
const float kTurnGrowth = 0.02f;
const float kWidth = 800, kHeight = 600;

void print_edge(const char* words, const Corner& a, const Corner& b)
{
    std::printf("%s%f,%f to %f,%f\n", words, static_cast<double>(a.x), static_cast<double>(a.y),
                static_cast<double>(b.x), static_cast<double>(b.y));
}

}  // namespace

int main(int argc, char** argv)
{
    const long long first = argc > 1 ? std::atoll(argv[1]) : 0;
    long long frame = 0;
    for (float angle = 0;; angle += kTurnGrowth, ++frame) {
        // Each corner moves with the velocity the corners before it left,
        // then flips it when it lies on or past an edge.
        for (Corner& c : corners) {
            c.x += stepX;
            c.y += stepY;
            if (c.x >= kWidth || c.x <= 0)
                stepX = -stepX;
            if (c.y >= kHeight || c.y <= 0)
                stepY = -stepY;
        }
        // Both angles of the transform are the running angle; sine and
        // cosine in double precision, rounded to single.
        const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
        const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
        for (Corner& p : corners) {
            const float x = p.x, y = p.y, z = p.z;
            p.x = x * c - z * s;
            p.y = y * c - z * s;
            p.z = x * s + z * c;
        }
        if (frame < first)
            continue;
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4;
            print_edge("Drawing front edge from ", corners[i], corners[j]);
            print_edge("Drawing back edge from ", corners[i + 4], corners[j + 4]);
            print_edge("Connecting front to back edge ", corners[i], corners[i + 4]);
        }
    }
}
