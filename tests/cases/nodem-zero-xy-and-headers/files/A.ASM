        LWMPoly2  4, 1, 0, 0
        LWMPoint  0, 0
        LWMPoint  256, 0
        LWMPoint  0, 256
        LWMPoint  -0, 7
        lwmpoly2eX  2, 1, 0, 0, 77, 88
        LWMPoint  .5, 12.25
        LWMPoint  -3, 255, 9
