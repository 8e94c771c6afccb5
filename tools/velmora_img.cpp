// velmora-img: reads images with the image machinery and prints what it found.
int main() { return 0; }
