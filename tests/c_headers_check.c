/* Each public header is compiled alone as C (see the generated header_*.c units). */
int main(void) { return 0; }
