package com.pelmora.web3d
{
	import flash.display.Bitmap;

	/**
	 * Fills the model with the animation: embedded in the player (StaticAnimationDataLoader,
	 * generated for each single-file output) or read from a data folder (XmlAnimationDataLoader).
	 * load() ends by calling the dataLoaded function given to the loader's constructor.
	 */
	public interface AnimationDataLoader
	{
		function load():void;
		/** Whether the picture's pixels are there (big pictures of a data folder come later). */
		function isImageLoaded(image:Bitmap):Boolean;
		function getRoot():Sequence;
		function getSequenceCount():int;
	}
}
