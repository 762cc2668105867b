// Draws the prompt's picture, a ball on grass, as a 90x90 16-colour .bmp.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Builds the bitmap in memory and writes it in one go to the path given on the command line. main
// lays down the headers and palette, computes the patch centres once, then asks pixel for a
// palette index at each point and packs two to a byte. pixel settles frame, grass, shadow and
// outline by plane geometry; for points on the ball it makes a unit normal, which surface
// classifies and the light direction shades.
const int kSize = 90;
const int kStride = 48;  // 45 bytes of pixels, padded to a multiple of 4

// Indices into the standard 16-colour palette.
enum { Black = 0, DarkGreen = 2, Grey = 7, LightGrey = 8, Green = 10, White = 15 };

const uint8_t kPalette[16][3] = {  // red, green, blue
    {0, 0, 0},       {0x80, 0, 0},    {0, 0x80, 0},    {0x80, 0x80, 0},
    {0, 0, 0x80},    {0x80, 0, 0x80}, {0, 0x80, 0x80}, {0x80, 0x80, 0x80},
    {0xC0, 0xC0, 0xC0}, {0xFF, 0, 0}, {0, 0xFF, 0},    {0xFF, 0xFF, 0},
    {0, 0, 0xFF},    {0xFF, 0, 0xFF}, {0, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};

struct Vec { double x, y, z; };

Vec norm(Vec v)
{
    double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}

double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Patch centres of a truncated icosahedron's pentagons: the twelve
// icosahedron vertices, turned a little so the front shows a patch off-centre.
std::vector<Vec> patchCentres()
{
    const double g = (1 + std::sqrt(5.0)) / 2;
    std::vector<Vec> v = {
        {0, 1, g}, {0, -1, g}, {0, 1, -g}, {0, -1, -g}, {1, g, 0}, {-1, g, 0},
        {1, -g, 0}, {-1, -g, 0}, {g, 0, 1}, {-g, 0, 1}, {g, 0, -1}, {-g, 0, -1},
    };
    const double a = 0.35, b = 0.25;
    for (Vec &p : v) {
        Vec q = {p.x * std::cos(a) + p.z * std::sin(a), p.y, -p.x * std::sin(a) + p.z * std::cos(a)};
        // The second turn is about x, after the one about y. norm brings the vertices from length
        // 1.9 to 1, so dot products between them are cosines.
        p = norm({q.x, q.y * std::cos(b) - q.z * std::sin(b), q.y * std::sin(b) + q.z * std::cos(b)});
    }
    return v;
}

enum Surface { Leather, Patch, Seam };

Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Black pentagons with vertices pointing at the neighbouring pentagons, and
// seams along the lines that join those vertices.
Surface surface(Vec n, const std::vector<Vec> &patches)
{
    const double pi = 3.14159265358979;
    const double radius = 0.36, seam = 0.035;
    const Vec *c = &patches[0];
    for (const Vec &p : patches)
        if (dot(n, p) > dot(n, *c))
            c = &p;
    const Vec *nb = nullptr;
    // All five neighbours are equally near, so whichever wins a rounding tie will do: they sit 72
    // degrees apart and the pentagon looks the same from each.
    for (const Vec &p : patches)
        if (&p != c && (!nb || dot(p, *c) > dot(*nb, *c)))
            nb = &p;
    double k = dot(*nb, *c);
    Vec u = norm({nb->x - k * c->x, nb->y - k * c->y, nb->z - k * c->z});
    Vec v = cross(*c, u);
    double a = dot(n, u), b = dot(n, v);
    double t = std::atan2(b, a);
    // Folds the angle into -36 to 36 degrees around the middle of a side; adding 2 pi keeps fmod's
    // argument positive. At t = 0 the sector is -36 and edge is the full 0.36, a vertex; at t = 36
    // it is 0 and edge is 0.29, mid-side.
    double sector = std::fmod(t + 2 * pi, 2 * pi / 5) - pi / 5;
    double edge = radius * std::cos(pi / 5) / std::cos(sector);
    double r = std::sqrt(a * a + b * b);
    if (r < edge)
        return Patch;
    if (r < edge + seam)
        return Seam;
    for (const Vec &p : patches) {
        for (const Vec &q : patches) {
            // Takes each pair once. Neighbouring centres have a dot product of 0.447, the others a
            // negative one, so 0.4 separates them.
            if (&p >= &q || dot(p, q) < 0.4)
                continue;
            Vec axis = norm(cross(p, q));
            double pq = dot(p, q);
            // Near the great circle through p and q, and closer to both than they are to each
            // other, which keeps the seam between them.
            if (std::fabs(dot(n, axis)) < seam * 0.6 && dot(n, p) > pq && dot(n, q) > pq)
                return Seam;
        }
    }
    return Leather;
}

int pixel(int x, int y, const std::vector<Vec> &patches)
{
    if (x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1)
        return Black;  // thin dark frame
    const double cx = 46, cy = 44, r = 35;
    double dx = (x + 0.5 - cx) / r, dy = (y + 0.5 - cy) / r;
    double d2 = dx * dx + dy * dy;
    if (d2 > 1) {
        // Mown grass: diagonal stripes in the two greens, a shadow under the ball.
        double sx = (x + 0.5 - cx - 6) / (r * 1.05), sy = (y + 0.5 - cy - 30) / (r * 0.35);
        if (sx * sx + sy * sy < 1)
            return DarkGreen;
        return ((x + y) / 12) % 2 ? Green : DarkGreen;
    }
    if (d2 > 0.93)
        return Black;  // outline
    Vec n = {dx, -dy, std::sqrt(1 - d2)};
    Vec light = norm({-0.5, 0.6, 0.65});
    double lit = dot(n, light);
    const int ink = lit > 0.8 ? Grey : Black;
    switch (surface(n, patches)) {
    case Patch:
        return ink;
    case Seam:
        return lit > 0.3 ? Grey : Black;
    default:
        break;
    }
    if (lit > 0.2)
        return White;
    if (lit > -0.2)
        return LightGrey;
    return Grey;
}

// Low byte first; v must fit in 16 bits, which put32 ensures by masking.
void put16(std::vector<uint8_t> &b, unsigned v) { b.push_back(v & 0xFF); b.push_back(v >> 8); }
void put32(std::vector<uint8_t> &b, unsigned v) { put16(b, v & 0xFFFF); put16(b, v >> 16); }

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkball OUT.bmp\n");
        return 2;
    }
    const unsigned infoSize = 40 + 16 * 4, imageSize = kStride * kSize;
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    put32(b, 14 + infoSize + imageSize);
    put32(b, 0);
    put32(b, 14 + infoSize);
    put32(b, 40);
    put32(b, kSize);
    put32(b, kSize);  // positive: rows stored bottom-up
    put16(b, 1);
    put16(b, 4);
    put32(b, 0);  // BI_RGB
    put32(b, imageSize);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    for (const auto &c : kPalette) {
        b.push_back(c[2]);
        b.push_back(c[1]);
        b.push_back(c[0]);
        b.push_back(0);
    }
    const std::vector<Vec> patches = patchCentres();
    // Bottom row first, left pixel in the high half of each byte; an even kSize keeps x + 1 inside
    // the row.
    for (int row = kSize - 1; row >= 0; --row) {
        for (int x = 0; x < kSize; x += 2)
            b.push_back(pixel(x, row, patches) << 4 | pixel(x + 1, row, patches));
        b.insert(b.end(), kStride - kSize / 2, 0);
    }
    FILE *f = std::fopen(argv[1], "wb");
    // fclose is checked too, since buffered bytes may fail to reach the disk only then.
    if (!f || std::fwrite(b.data(), 1, b.size(), f) != b.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
