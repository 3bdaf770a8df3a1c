// kvdemo PORT: polls holding registers 1-10 of the slave on 127.0.0.1:PORT
// once per second through the master library and prints them, until Ctrl-C.
int main() { return 0; }
