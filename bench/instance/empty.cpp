// What starting any process costs here.
int main() { return 0; }
